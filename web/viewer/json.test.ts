import { describe, expect, it } from 'vitest';
import { reindentJson } from './json';

describe('reindentJson', () => {
  it.each([
    '{"a":1,"b":[true,null,{"c":"x"}],"e":{},"f":[]}',
    '[ 1 , 2 ,\n\t3 ]',
    '"just a string"',
    '{"s":"with \\"quotes\\", commas: and {braces}"}',
    '{"nested":{"deep":[[],[{}],[1,[2]]]}}',
  ])('matches two-space JSON.stringify for %s', (text) => {
    expect(reindentJson(text)).toBe(JSON.stringify(JSON.parse(text), null, 2));
  });

  it('keeps number literals beyond double precision and escapes as written', () => {
    expect(reindentJson('{"id":12345678901234567890,"x":1.10,"u":"\\u00e9"}')).toBe(
      '{\n  "id": 12345678901234567890,\n  "x": 1.10,\n  "u": "\\u00e9"\n}',
    );
  });

  it.each(['{"a":1,}', 'not json', '', '{"a":1} trailing'])('returns %j unchanged when it does not parse', (text) => {
    expect(reindentJson(text)).toBe(text);
  });
});
