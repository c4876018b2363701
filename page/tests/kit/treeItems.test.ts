import { describe, expect, it } from 'vitest'
import {
  buildTree,
  dropPlacement,
  movedOption,
  pickerOptions,
  searchResults,
  treeRows,
  type TreeItem,
  type TreeNode,
} from '../../src/kit/treeItems'

function item(id: string, parts: string[], label = id): TreeItem {
  return { id, label, parts }
}

// The tree as nested names: folders as [name, children], leaves as "name=id".
function shape(nodes: TreeNode[]): unknown[] {
  return nodes.map((n) => (n.kind === 'folder' ? [n.name, shape(n.children)] : `${n.name}=${n.item.id}`))
}

describe('buildTree', () => {
  it('groups by folders, folders before leaves, names in collation order without letter case', () => {
    const tree = buildTree([
      item('b', ['b']),
      item('Trend\\x', ['Trend', 'x']),
      item('A', ['A']),
      item('alpha\\Deep\\y', ['alpha', 'Deep', 'y']),
      item('Trend\\W', ['Trend', 'W']),
      item('C', ['C']),
    ])
    expect(shape(tree)).toEqual([
      ['alpha', [['Deep', ['y=alpha\\Deep\\y']]]],
      ['Trend', ['W=Trend\\W', 'x=Trend\\x']],
      'A=A',
      'b=b',
      'C=C',
    ])
  })

  it('keeps the first item of a taken path, skips items without parts, and lets a folder and a leaf share a name', () => {
    const tree = buildTree([
      item('first', ['Forex', 'EURUSD']),
      item('second', ['Forex', 'EURUSD']),
      item('none', []),
      item('Forex', ['Forex']),
    ])
    expect(shape(tree)).toEqual([['Forex', ['EURUSD=first']], 'Forex=Forex'])
  })

  it('gives every entry its path of parts joined with "\\"', () => {
    const [folder] = buildTree([item('x', ['Srv', 'Sub', '123'])])
    expect(folder.path).toBe('Srv')
    const sub = folder.kind === 'folder' ? folder.children[0] : null
    expect(sub?.path).toBe('Srv\\Sub')
    expect(sub?.kind === 'folder' ? sub.children[0].path : null).toBe('Srv\\Sub\\123')
  })
})

describe('treeRows', () => {
  const tree = buildTree([item('a', ['F', 'G', 'a']), item('b', ['F', 'b']), item('c', ['c'])])

  it.each([
    [[], ['F:10', 'c:10']],
    [['F'], ['F:10', 'G:26', 'b:26', 'c:10']],
    [['F', 'F\\G'], ['F:10', 'G:26', 'a:42', 'b:26', 'c:10']],
    [['F\\G'], ['F:10', 'c:10']],
  ])('with %j open shows %j', (open, rows) => {
    expect(treeRows(tree, new Set(open)).map((r) => `${r.node.name}:${r.indent}`)).toEqual(rows)
  })

  it('marks open folders', () => {
    expect(treeRows(tree, new Set(['F'])).map((r) => r.open)).toEqual([true, false, false, false])
  })
})

describe('searchResults', () => {
  const items = [item('EURUSD.c', ['Forex', 'EURUSD.c'], 'EURUSD'), item('123|Demo', ['Demo', '123'], '123'), item('xau', ['xau'], 'Gold')]

  it.each([
    ['', null],
    ['   ', null],
    ['usd', ['EURUSD.c']],
    ['.C', ['EURUSD.c']],
    ['demo', ['123|Demo']],
    [' GOLD ', ['xau']],
    ['zzz', []],
  ])('%j finds %j', (search, ids) => {
    const found = searchResults(items, search)
    expect(found === null ? null : found.map((i) => i.id)).toEqual(ids)
  })
})

describe('dropPlacement', () => {
  it.each([
    // top, bottom, window height: upward, max height, top, bottom
    [100, 130, 900, false, 320, 134, null],
    [700, 730, 900, true, 320, null, 204],
    [100, 130, 300, false, 158, 134, null],
    [300, 330, 420, true, 288, null, 124],
    [40, 70, 200, false, 140, 74, null],
    [250.6, 280.2, 400, true, 238, null, 153.4],
  ])('a button from %d to %d in a window of %d', (top, bottom, height, upward, maxHeight, topEdge, bottomEdge) => {
    const p = dropPlacement({ top, bottom, left: 16, width: 300 }, height)
    expect(p).toEqual({ upward, maxHeight, left: 16, width: 300, top: topEdge, bottom: bottomEdge })
  })
})

describe('the rows the keyboard walks', () => {
  const items = [item('1|Demo', ['Demo', '1'], '1'), item('EURUSD.c', ['EURUSD.c'], 'EURUSD')]

  it('are the top option, then the folders and leaves shown; or the search results alone', () => {
    const rows = treeRows(buildTree(items), new Set(['Demo']))
    const tree = pickerOptions(null, { id: '', label: 'default' }, rows)
    expect(tree.map((o) => [o.kind, o.id, o.label])).toEqual([
      ['top', '', 'default'],
      ['folder', 'Demo', 'Demo'],
      ['leaf', '1|Demo', '1'],
      ['leaf', 'EURUSD.c', 'EURUSD'],
    ])
    expect(new Set(tree.map((o) => o.key)).size).toBe(tree.length)
    const found = pickerOptions(searchResults(items, 'eur'), { id: '', label: 'default' }, rows)
    expect(found.map((o) => [o.kind, o.id])).toEqual([['result', 'EURUSD.c']])
  })

  it.each([
    ['ArrowDown', -1, 4, 0],
    ['ArrowDown', 3, 4, 3],
    ['ArrowUp', -1, 4, 3],
    ['ArrowUp', 0, 4, 0],
    ['PageDown', 1, 30, 11],
    ['PageDown', 25, 30, 29],
    ['PageUp', 5, 30, 0],
    ['Enter', 2, 4, null],
    ['ArrowDown', -1, 0, null],
  ])('%s from %d among %d rows goes to %s', (key, active, count, expected) => {
    expect(movedOption(key, active, count)).toBe(expected)
  })
})
