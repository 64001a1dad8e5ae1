#!/usr/bin/env python3
"""Renames catalog keys in every language, and the string literals that name them in the web sources.

Usage: rename-keys.py NAMESPACE MAP_FILE [SOURCE_DIR ...]

MAP_FILE has one rename a line: the old key and one or more new keys (an old key that two places
used becomes one key per place); "#" starts a comment. A plural key moves with all its variants.
Running it again changes nothing: a key already moved is skipped. In SOURCE_DIR the quoted old key
('old.key', "old.key" or `old.key`) becomes the new one when there is exactly one new key; keys with
several new ones are left for a person to place, and listed.
"""
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
LOCALES = ROOT / 'web/i18n/locales'
PLURAL = ('_zero', '_one', '_two', '_few', '_many', '_other')


def flatten(tree, prefix=''):
    out = {}
    for key, value in tree.items():
        path = f'{prefix}.{key}' if prefix else key
        if isinstance(value, dict):
            out.update(flatten(value, path))
        else:
            out[path] = value
    return out


def nest(flat):
    tree = {}
    for path, value in flat.items():
        node = tree
        *parents, leaf = path.split('.')
        for part in parents:
            node = node.setdefault(part, {})
            if not isinstance(node, dict):
                sys.exit(f'{path}: {part} is both a text and a group')
        node[leaf] = value
    return tree


def read_map(file):
    renames = []
    for line in pathlib.Path(file).read_text().splitlines():
        line = line.split('#', 1)[0].split()
        if line:
            renames.append((line[0], line[1:]))
    return renames


def rename_catalog(namespace, renames):
    for language_dir in sorted(LOCALES.iterdir()):
        file = language_dir / f'{namespace}.json'
        if not file.exists():
            continue
        flat = flatten(json.loads(file.read_text()))
        for old, news in renames:
            for suffix in ('',) + PLURAL:
                if old + suffix not in flat:
                    continue
                value = flat.pop(old + suffix)
                for new in news:
                    if flat.get(new + suffix, value) != value:
                        sys.exit(f'{file}: {new + suffix} already holds another text')
                    flat[new + suffix] = value
        file.write_text(json.dumps(nest(flat), indent=2, ensure_ascii=False) + '\n')


def rename_sources(renames, dirs):
    by_old = {old: news[0] for old, news in renames if len(news) == 1}
    pattern = re.compile(r'''(['"`])(%s)\1''' % '|'.join(re.escape(k) for k in sorted(by_old, key=len, reverse=True)))
    for base in dirs:
        for file in pathlib.Path(base).rglob('*.ts*'):
            if 'node_modules' in file.parts:
                continue
            text = file.read_text()
            changed = pattern.sub(lambda m: m.group(1) + by_old[m.group(2)] + m.group(1), text)
            if changed != text:
                file.write_text(changed)
    for old, news in renames:
        if len(news) > 1:
            print(f'place by hand: {old} -> {", ".join(news)}')


if __name__ == '__main__':
    namespace, map_file, *dirs = sys.argv[1:]
    renames = read_map(map_file)
    rename_catalog(namespace, renames)
    rename_sources(renames, dirs)
