// Temporary first screen until the router and frame land.
export function App() {
  return (
    <main style={{ margin: 'auto', textAlign: 'center' }}>
      <img src="/brand/brivan-wave.svg" alt="Brivan" width={220} height={48} />
    </main>
  );
}
