// Design-system showcase: every kit component with sample content. Calls no server.
import { useState, type ReactNode } from 'react';
import {
  Archive, Bell, Copy, Download, FileText, Inbox, Link2, MoreHorizontal, Pencil, Plus, Search, Settings, Trash2, Upload,
} from 'lucide-react';
import {
  Badge, Button, Card, Dialog, EmptyState, IconButton, Kbd, Menu, Select, Skeleton, Spinner, Switch, Table, Tabs,
  TextArea, TextField, notify, type ButtonVariant, type ControlSize,
} from '../ui';
import { BrandMark, Wordmark } from '../brand/BrandMark';
import { LanguageDemo } from './LanguageDemo';
import './showcase.css';

const COLOURS = [
  'bg', 'bg-elev', 'bg-elev-2', 'border', 'border-strong', 'fg', 'fg-muted', 'fg-quiet', 'fg-subtle', 'accent', 'success', 'warning', 'danger',
];
const VARIANTS: ButtonVariant[] = ['primary', 'secondary', 'ghost', 'danger'];
const SIZES: ControlSize[] = ['sm', 'md', 'lg'];

interface Row { id: string; name: string; kind: string; size: string; state: 'ready' | 'processing' | 'error' }
const ROWS: Row[] = [
  { id: '1', name: 'Quarterly report.pdf', kind: 'PDF', size: '2.4 MB', state: 'ready' },
  { id: '2', name: 'Onboarding handbook.docx', kind: 'DOCX', size: '812 KB', state: 'processing' },
  { id: '3', name: 'Network diagram.md', kind: 'Markdown', size: '14 KB', state: 'error' },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="showcase__section">
      <h2 className="showcase__heading">{title}</h2>
      {children}
    </section>
  );
}

export function UiShowcase() {
  const [tab, setTab] = useState('overview');
  const [on, setOn] = useState(true);
  const [off, setOff] = useState(false);
  const [dialog, setDialog] = useState(false);
  const [sheet, setSheet] = useState(false);
  const [note, setNote] = useState('');
  const [model, setModel] = useState('balanced');
  const [loading, setLoading] = useState(false);

  return (
    <div className="showcase">
      <header className="showcase__top">
        <div className="showcase__brand"><BrandMark size={30} /><Wordmark size={22} /><h1 className="showcase__title">Interface kit</h1></div>
        <Badge tone="accent" dot>Design system</Badge>
      </header>

      <main className="showcase__grid">
        <Section title="Typography">
          <div className="showcase__type">
            <div style={{ font: 'var(--text-title)', fontWeight: 600 }}>Title — 20 / 1.3</div>
            <div style={{ font: 'var(--text-body)' }}>Body — 15 / 1.55. Answers in the chat are set in this size.</div>
            <div style={{ font: 'var(--text-ui)' }}>Interface — 13 / 1.45. The default for controls and lists.</div>
            <div style={{ font: 'var(--text-meta)', color: 'var(--color-fg-muted)' }}>Meta — 12 / 1.4. Times, counts, hints.</div>
            <div className="showcase__display">Fraunces display — Brivan</div>
            <code className="ui-mono">JetBrains Mono — const answer = 42;</code>
            <div>Հայերեն տեքստ · Русский текст</div>
          </div>
        </Section>

        <Section title="Colours">
          <div className="showcase__swatches">
            {COLOURS.map((c) => (
              <div key={c} className="showcase__swatch">
                <span style={{ background: `var(--color-${c})` }} />
                <code>--color-{c}</code>
              </div>
            ))}
          </div>
        </Section>

        <Section title="Buttons">
          <div className="showcase__stack">
            {SIZES.map((size) => (
              <div key={size} className="showcase__row">
                {VARIANTS.map((v) => <Button key={v} variant={v} size={size}>{v[0].toUpperCase() + v.slice(1)}</Button>)}
              </div>
            ))}
            <div className="showcase__row">
              <Button variant="primary" icon={<Plus />}>New chat</Button>
              <Button icon={<Upload />}>Upload files</Button>
              <Button variant="ghost" trailingIcon={<Download />}>Export</Button>
              <Button variant="danger" icon={<Trash2 />}>Delete</Button>
              <Button loading={loading} onClick={() => { setLoading(true); window.setTimeout(() => setLoading(false), 1800); }}>
                {loading ? 'Saving…' : 'Save (loading)'}
              </Button>
              <Button disabled>Disabled</Button>
            </div>
            <Button variant="primary" size="lg" fullWidth>Full width</Button>
          </div>
        </Section>

        <Section title="Icon buttons and tooltips">
          <div className="showcase__row">
            <IconButton label="Copy" icon={<Copy />} />
            <IconButton label="Edit" icon={<Pencil />} variant="secondary" />
            <IconButton label="Archive" icon={<Archive />} variant="primary" />
            <IconButton label="Delete" icon={<Trash2 />} variant="danger" />
            <IconButton label="Small" icon={<Bell />} size="sm" />
            <IconButton label="Large, tooltip below" icon={<Settings />} size="lg" tooltipSide="bottom" variant="secondary" />
          </div>
        </Section>

        <Section title="Inputs">
          <div className="showcase__stack">
            <TextField label="Search" placeholder="Search documents" icon={<Search />} />
            <TextField label="Server address" defaultValue="https://vesk.internal" mono icon={<Link2 />} hint="Stored on this device only." />
            <TextField label="Display name" defaultValue="" error="Enter a display name." />
            <TextArea label="Instructions" placeholder="Grows from one line up to twelve, then scrolls" value={note}
              onChange={(e) => setNote(e.target.value)} />
            <Select label="Model" value={model} onChange={(e) => setModel(e.target.value)}
              options={[{ value: 'fast', label: 'Fast' }, { value: 'balanced', label: 'Balanced' }, { value: 'deep', label: 'Deep reasoning' }]} />
          </div>
        </Section>

        <Section title="Switches">
          <div className="showcase__stack">
            <Switch checked={on} onChange={setOn} label="Web search" hint="Lets the assistant search the internet." />
            <Switch checked={off} onChange={setOff} label="Reduce motion" />
            <Switch checked disabled onChange={() => {}} label="Locked by the administrator" />
          </div>
        </Section>

        <Section title="Badges">
          <div className="showcase__row">
            <Badge>Neutral</Badge>
            <Badge tone="accent">Accent</Badge>
            <Badge tone="success" dot>Healthy</Badge>
            <Badge tone="warning" dot pulse>Processing</Badge>
            <Badge tone="danger">Error</Badge>
            <Badge quiet dot tone="success">Quiet</Badge>
          </div>
        </Section>

        <Section title="Tabs">
          <div className="showcase__stack">
            <Tabs aria-label="Sample tabs" value={tab} onChange={setTab} items={[
              { id: 'overview', label: 'Overview' },
              { id: 'documents', label: 'Documents', icon: <FileText />, count: 12 },
              { id: 'settings', label: 'Settings', icon: <Settings /> },
              { id: 'archived', label: 'Archived', disabled: true },
            ]} />
          </div>
        </Section>

        <Section title="Cards">
          <div className="showcase__cards">
            <Card title="Quarterly planning" description="Updated 2h ago" actions={<IconButton label="More" icon={<MoreHorizontal />} />}>
              Instructions, files and the conversations filed under this project.
            </Card>
            <Card interactive title="Legal knowledge base" description="38 documents">
              <div className="showcase__row"><Badge tone="success" dot>Ready</Badge><Badge quiet>bge-m3</Badge></div>
            </Card>
          </div>
        </Section>

        <Section title="Table">
          <Table caption="Sample documents" rowKey={(r) => r.id} rows={ROWS} columns={[
            { key: 'name', header: 'Name', render: (r) => r.name },
            { key: 'kind', header: 'Kind', render: (r) => <Badge quiet>{r.kind}</Badge> },
            { key: 'size', header: 'Size', align: 'end', render: (r) => r.size },
            {
              key: 'state', header: 'State', render: (r) => (
                <Badge tone={r.state === 'ready' ? 'success' : r.state === 'error' ? 'danger' : 'warning'} dot pulse={r.state === 'processing'}>
                  {r.state}
                </Badge>
              ),
            },
          ]} />
        </Section>

        <Section title="Menu, dialog and sheet">
          <div className="showcase__row">
            <Menu
              label="Conversation actions"
              items={[
                { id: 'rename', label: 'Rename', icon: <Pencil />, hint: 'F2' },
                { id: 'copy', label: 'Copy conversation ID', icon: <Copy /> },
                { id: 'delete', label: 'Delete', icon: <Trash2 />, danger: true, separatorBefore: true },
              ]}
              onSelect={(id) => notify(`Selected “${id}”`)}
              trigger={(props) => <Button {...props} trailingIcon={<MoreHorizontal />}>Open menu</Button>}
            />
            <Button onClick={() => setDialog(true)}>Open dialog</Button>
            <Button onClick={() => setSheet(true)}>Open side sheet</Button>
          </div>
          <Dialog open={dialog} onClose={() => setDialog(false)} size="sm" title="Delete conversation?"
            description="“Quarterly planning” and its messages are removed for good."
            footer={<><Button onClick={() => setDialog(false)}>Cancel</Button><Button variant="danger" onClick={() => setDialog(false)}>Delete</Button></>}>
            <TextField label="Type the title to confirm" placeholder="Quarterly planning" />
          </Dialog>
          <Dialog open={sheet} onClose={() => setSheet(false)} side="right" title="Edit user" description="Changes apply at the next sign-in."
            footer={<><Button onClick={() => setSheet(false)}>Cancel</Button><Button variant="primary" onClick={() => setSheet(false)}>Save</Button></>}>
            <div className="showcase__stack">
              <TextField label="User name" defaultValue="analyst" />
              <TextField label="Display name" defaultValue="Ani Petrosyan" />
              <Switch checked={on} onChange={setOn} label="Active" />
            </div>
          </Dialog>
        </Section>

        <Section title="Notifications">
          <div className="showcase__row">
            <Button onClick={() => notify('Plain notification')}>Plain</Button>
            <Button onClick={() => notify.success('Saved', { description: 'Your changes are stored.' })}>Success</Button>
            <Button onClick={() => notify.error('Could not save', { description: 'The server hit an error. Try again.' })}>Error</Button>
            <Button onClick={() => notify.warning('Reindex needed')}>Warning</Button>
            <Button onClick={() => notify.info('A new version is available')}>Info</Button>
          </div>
        </Section>

        <Section title="Empty state">
          <EmptyState card icon={<Inbox />} title="No conversations" description="Start a new chat to see it here."
            action={<Button variant="primary" icon={<Plus />}>New chat</Button>} />
        </Section>

        <Section title="Loading">
          <div className="showcase__stack">
            <div className="showcase__row"><Spinner /><Spinner size={18} /><Spinner size={24} /><span>Keyboard: <Kbd>Ctrl</Kbd> <Kbd>K</Kbd></span></div>
            <Skeleton width="60%" />
            <Skeleton width="85%" />
            <Skeleton width="40%" />
          </div>
        </Section>

        <Section title="Language">
          <LanguageDemo />
        </Section>
      </main>
    </div>
  );
}
