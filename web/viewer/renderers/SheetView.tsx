import { useState } from 'react';
import { useTranslation } from '@/i18n';
import type { Sheet } from '../types';
import { Tabs } from '@/frame/ui';

/** Sheets of a workbook (or one table): tabs when there are several, a sticky header row. */
export function SheetView({ sheets }: { sheets: Sheet[] }) {
  const { t } = useTranslation('viewer');
  const [selected, setSelected] = useState(0);
  if (sheets.length === 0) return null;
  const index = Math.min(selected, sheets.length - 1);
  const sheet = sheets[index];
  const [header = [], ...body] = sheet.rows;
  return (
    <div className="vw-sheets">
      {sheets.length > 1 && (
        <Tabs
          size="sm"
          aria-label={t('meta.sheets')}
          items={sheets.map((s, i) => ({ id: String(i), label: s.name }))}
          value={String(index)}
          onChange={(id) => setSelected(Number(id))}
        />
      )}
      <div className="vw-sheet" role={sheets.length > 1 ? 'tabpanel' : undefined}>
        {sheet.truncated && (
          <p className="vw-notice vw-notice-warning" role="note">
            {t('notice.tableTruncated')}
          </p>
        )}
        <div className="vw-sheet-scroll" tabIndex={0}>
          <table className="vw-table">
            <thead>
              <tr>
                {header.map((cell, i) => (
                  <th key={i} scope="col">
                    {cell}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {body.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, c) => (
                    <td key={c}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <p className="vw-sheet-footer">{t('meta.rows', { count: body.length })}</p>
      </div>
    </div>
  );
}
