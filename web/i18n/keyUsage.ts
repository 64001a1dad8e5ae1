// Finds the catalog keys the code looks up, by reading its syntax tree, and checks that each
// exists in every language with the plural forms that language needs. Runs in the test suite
// only (it needs the build tool's parser), never in the application.
import { parseAst } from 'vite';
import { LANGUAGES, type Language } from './languages';
import { flatten, NON_ENGLISH_NAMESPACES, PLURAL_SUFFIXES, type Catalog } from './catalogCheck';

/** One lookup found in the code. */
export interface KeyUse {
  file: string;
  line: number;
  /** Namespace, or null for a `t` handed in by a caller when the key names none. */
  ns: string | null;
  /** The key, or a pattern with `*` where the code inserts a value. */
  key: string;
  dynamic: boolean;
  plural: boolean;
  /** The value is read whole (`returnObjects`): an array or object is fine. */
  whole: boolean;
}

type Node = { type: string; start: number; end: number; [field: string]: unknown };

const DEFAULT_NS = 'common';
const WILDCARD = '*';

function isNode(value: unknown): value is Node {
  return value !== null && typeof value === 'object' && typeof (value as Node).type === 'string';
}

function children(node: Node): Node[] {
  const out: Node[] = [];
  for (const [field, value] of Object.entries(node)) {
    if (field === 'type' || field === 'start' || field === 'end') continue;
    if (Array.isArray(value)) for (const v of value) { if (isNode(v)) out.push(v); }
    else if (isNode(value)) out.push(value);
  }
  return out;
}

const FUNCTION_TYPES = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression']);

/** The namespaces of `useTranslation(...)`: a string or an array of strings; none means the default. */
function namespacesOf(call: Node): string[] | null {
  const [arg] = call.arguments as Node[];
  if (!arg) return [DEFAULT_NS];
  if (arg.type === 'Literal' && typeof arg.value === 'string') return [arg.value];
  if (arg.type === 'ArrayExpression') {
    const names = (arg.elements as Node[]).map((e) => (e?.type === 'Literal' && typeof e.value === 'string' ? e.value : null));
    return names.length > 0 && names.every((n) => n !== null) ? (names as string[]) : null;
  }
  return null;
}

/** `const { t } = useTranslation(ns)` (or `{ t: alias }`): the local name bound to the translate function. */
function translateBinding(declarator: Node): { name: string; namespaces: string[] } | null {
  const init = declarator.init as Node | null;
  const id = declarator.id as Node;
  if (!init || init.type !== 'CallExpression' || id.type !== 'ObjectPattern') return null;
  const callee = init.callee as Node;
  if (callee.type !== 'Identifier' || callee.name !== 'useTranslation') return null;
  const namespaces = namespacesOf(init);
  if (!namespaces) return null;
  for (const prop of id.properties as Node[]) {
    const key = prop.key as Node | undefined;
    const value = prop.value as Node | undefined;
    if (prop.type === 'Property' && key?.type === 'Identifier' && key.name === 't' && value?.type === 'Identifier') {
      return { name: value.name as string, namespaces };
    }
  }
  return null;
}

/** The key texts a first argument can take: literals, templates (with wildcards), both branches of `a ? b : c`. */
function keyTexts(arg: Node | undefined): Array<{ text: string; dynamic: boolean }> {
  if (!arg) return [];
  if (arg.type === 'Literal' && typeof arg.value === 'string') return [{ text: arg.value, dynamic: false }];
  if (arg.type === 'TemplateLiteral') {
    const quasis = arg.quasis as Array<{ value: { cooked: string | null } }>;
    const text = quasis.map((q) => q.value.cooked ?? '').join(WILDCARD);
    return [{ text, dynamic: quasis.length > 1 }];
  }
  if (arg.type === 'ConditionalExpression') {
    return [...keyTexts(arg.consequent as Node), ...keyTexts(arg.alternate as Node)];
  }
  return [];
}

function optionFlags(arg: Node | undefined): { plural: boolean; whole: boolean } {
  const flags = { plural: false, whole: false };
  if (arg?.type !== 'ObjectExpression') return flags;
  for (const prop of arg.properties as Node[]) {
    const key = prop.key as Node | undefined;
    const name = key?.type === 'Identifier' ? key.name : key?.type === 'Literal' ? key.value : undefined;
    if (name === 'count') flags.plural = true;
    if (name === 'returnObjects') {
      const value = prop.value as Node | undefined;
      flags.whole = !(value?.type === 'Literal' && value.value === false);
    }
  }
  return flags;
}

function lineAt(source: string, offset: number): number {
  let line = 1;
  for (let i = 0; i < offset && i < source.length; i += 1) if (source.charCodeAt(i) === 10) line += 1;
  return line;
}

/**
 * Every statically readable lookup in one source file: calls of the `t` that `useTranslation`
 * gives (resolved through enclosing functions), of a `t` handed in as a parameter, and `i18n.t`.
 */
export function extractKeyUses(source: string, file: string): KeyUse[] {
  const lang = file.endsWith('.tsx') ? 'tsx' : 'ts';
  const program = parseAst(source, { lang }) as unknown as Node;

  // Pass 1: which translate functions each function body declares.
  const declared = new Map<Node, Map<string, string[]>>();
  const collect = (node: Node, owner: Node) => {
    if (FUNCTION_TYPES.has(node.type)) owner = node;
    if (node.type === 'VariableDeclarator') {
      const binding = translateBinding(node);
      if (binding) {
        if (!declared.has(owner)) declared.set(owner, new Map());
        declared.get(owner)!.set(binding.name, binding.namespaces);
      }
    }
    for (const child of children(node)) collect(child, owner);
  };
  collect(program, program);

  // Pass 2: the lookups, each resolved against the scopes around it.
  const uses: KeyUse[] = [];
  const resolve = (scopes: Node[], name: string): string[] | undefined => {
    for (let i = scopes.length - 1; i >= 0; i -= 1) {
      const found = declared.get(scopes[i])?.get(name);
      if (found) return found;
    }
    return undefined;
  };
  const visit = (node: Node, scopes: Node[]) => {
    if (FUNCTION_TYPES.has(node.type)) scopes = [...scopes, node];
    if (node.type === 'CallExpression') {
      const callee = node.callee as Node;
      let namespaces: string[] | null | undefined;
      if (callee.type === 'Identifier') {
        namespaces = resolve(scopes, callee.name as string);
        // A `t` received as a parameter: only keys that name their namespace can be checked.
        if (!namespaces && callee.name === 't') namespaces = null;
      } else if (callee.type === 'MemberExpression' && !callee.computed) {
        const object = callee.object as Node;
        const property = callee.property as Node;
        if (property.name === 't' && object.type === 'Identifier' && object.name === 'i18n') namespaces = [DEFAULT_NS];
      }
      if (namespaces !== undefined) {
        const args = node.arguments as Node[];
        const flags = optionFlags(args[1]);
        for (const { text, dynamic } of keyTexts(args[0])) {
          const colon = text.indexOf(':');
          // A namespace that comes from a value cannot be checked statically.
          if (colon > 0 && text.slice(0, colon).includes(WILDCARD)) continue;
          const named = colon > 0;
          uses.push({
            file,
            line: lineAt(source, node.start),
            ns: named ? text.slice(0, colon) : namespaces ? namespaces[0] : null,
            key: named ? text.slice(colon + 1) : text,
            dynamic,
            ...flags,
          });
        }
      }
    }
    for (const child of children(node)) visit(child, scopes);
  };
  visit(program, [program]);
  return uses;
}

function patternOf(key: string): RegExp {
  const parts = key.split(WILDCARD).map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${parts.join('.+')}$`);
}

function isText(value: unknown): boolean {
  return typeof value === 'string' && value !== '';
}

function pluralBases(keys: Iterable<string>, language: Language): Set<string> {
  const bases = new Set<string>();
  for (const key of keys) {
    for (const suffix of PLURAL_SUFFIXES[language]) if (key.endsWith(suffix)) bases.add(key.slice(0, -suffix.length));
  }
  return bases;
}

/** Every lookup that some language cannot answer, as readable lines; empty when all resolve. */
export function checkKeyUses(uses: readonly KeyUse[], catalog: Catalog): string[] {
  const namespaces = new Set<string>();
  for (const language of LANGUAGES) for (const ns of Object.keys(catalog[language] ?? {})) namespaces.add(ns);
  const problems: string[] = [];

  for (const use of uses) {
    if (use.ns === null) {
      // A `t` handed in by the caller, whose namespace the caller picks: some namespace must
      // answer the key in every language.
      const answered = [...namespaces].some((ns) => checkUse({ ...use, ns }, catalog, namespaces).length === 0);
      if (!answered) problems.push(`${use.file}:${use.line}: ${use.key} is in no namespace in every language`);
      continue;
    }
    problems.push(...checkUse({ ...use, ns: use.ns }, catalog, namespaces));
  }
  return problems;
}

function checkUse(use: KeyUse & { ns: string }, catalog: Catalog, namespaces: ReadonlySet<string>): string[] {
  const problems: string[] = [];
  const where = `${use.file}:${use.line}`;
  const shown = `${use.ns}:${use.key}`;
  if (!namespaces.has(use.ns)) return [`${where}: ${shown} uses an unknown namespace`];
  {
    const languages = LANGUAGES.filter((l) => !(l === 'en' && NON_ENGLISH_NAMESPACES.has(use.ns)));
    for (const language of languages) {
      const leaves = flatten(catalog[language]?.[use.ns] ?? {});
      // Objects read whole are not leaves; their paths count too.
      const paths = new Map(leaves);
      if (use.whole) for (const key of leaves.keys()) {
        const segments = key.split('.');
        for (let i = 1; i < segments.length; i += 1) paths.set(segments.slice(0, i).join('.'), {});
      }
      const fits = (value: unknown) => isText(value) || (use.whole && value !== undefined && typeof value === 'object');
      const english = flatten(catalog.en?.[use.ns] ?? {});
      // A counted text is a plural key where any language splits it; otherwise one text with {{count}}.
      const pluralIn = (bases: Set<string>, key: string) =>
        use.dynamic ? [...bases].some((b) => patternOf(key).test(b)) : bases.has(key);
      const isPlural = use.plural && (pluralIn(pluralBases(english.keys(), 'en'), use.key) || pluralIn(pluralBases(leaves.keys(), language), use.key));

      if (isPlural) {
        const bases = use.dynamic ? [...pluralBases(leaves.keys(), language)].filter((b) => patternOf(use.key).test(b)) : [use.key];
        if (bases.length === 0) problems.push(`${where}: ${shown} matches no plural key in ${language}`);
        for (const base of bases) {
          for (const suffix of PLURAL_SUFFIXES[language]) {
            if (!isText(leaves.get(base + suffix))) problems.push(`${where}: ${use.ns}:${base}${suffix} missing in ${language}`);
          }
        }
      } else if (use.dynamic) {
        const pattern = patternOf(use.key);
        if (![...paths].some(([key, value]) => pattern.test(key) && fits(value))) {
          problems.push(`${where}: ${shown} matches no key in ${language}`);
        }
      } else if (!fits(paths.get(use.key))) {
        problems.push(`${where}: ${shown} missing in ${language}`);
      }
    }
  }
  return problems;
}
