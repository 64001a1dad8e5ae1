import { useNavigate } from 'react-router';
import { Compass } from 'lucide-react';
import { Button } from '@/frame/ui/Button';
import { EmptyState } from '@/frame/ui/EmptyState';

// These three texts are fixed English by design.
export function NotFound() {
  const navigate = useNavigate();
  return (
    <div className="frame-centered">
      <EmptyState
        card
        icon={<Compass />}
        title="Page not found"
        description="This route does not exist in Brivan Pro."
        action={<Button variant="secondary" onClick={() => navigate('/', { replace: true })}>Back to chat</Button>}
      />
    </div>
  );
}
