import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { idListOf, nameListOf, prunedIds, storedIdList, storedNameList } from '../../src/lists/storedLists'

afterEach(() => localStorage.clear())

// Stored texts another version, another program or a hand in the developer tools may have left.
const hostile: [string | null, number[], string[]][] = [
  [null, [], []],
  ['', [], []],
  ['not json', [], []],
  ['{"0":1}', [], []],
  ['"[1,2]"', [], []],
  ['42', [], []],
  ['null', [], []],
  ['[]', [], []],
  ['[3,1,2]', [3, 1, 2], []],
  ['[3,3,1]', [3, 1], []],
  ['[1,"2"]', [], []],
  ['[1.5]', [], []],
  ['[0]', [], []],
  ['[-4]', [], []],
  ['[1e300]', [], []],
  ['[[1]]', [], []],
  ['[null]', [], []],
  ['["g:A","__ungrouped"]', [], ['g:A', '__ungrouped']],
  ['["a","a",""]', [], ['a', '']],
  ['["a",{}]', [], []],
  ['[true]', [], []],
]

describe('stored lists', () => {
  it.each(hostile)('read %j as the ids %j and the names %j', (text, ids, names) => {
    expect(idListOf(text)).toEqual(ids)
    expect(nameListOf(text)).toEqual(names)
  })

  it('are written whole at each change and read back by the next instance', async () => {
    localStorage.setItem('lrv.bt.selectedIds', '{"broken":true}')
    const ids = storedIdList('lrv.bt.selectedIds')
    expect(ids.value).toEqual([])
    expect(localStorage.getItem('lrv.bt.selectedIds')).toBe('{"broken":true}')
    ids.value = [5, 2]
    await nextTick()
    expect(localStorage.getItem('lrv.bt.selectedIds')).toBe('[5,2]')
    expect(storedIdList('lrv.bt.selectedIds').value).toEqual([5, 2])
    const names = storedNameList('lrv.sidebar.collapsed')
    names.value = ['g:A']
    expect(localStorage.getItem('lrv.sidebar.collapsed')).toBe('["g:A"]')
  })

  it.each([
    [[3, 1, 2], [1, 2, 3], null],
    [[3, 9, 1], [1, 3], [3, 1]],
    [[9], [], []],
    [[], [1], null],
  ])('prune the selection %j against the ids %j to %j', (selected, present, kept) => {
    expect(prunedIds(selected, present)).toEqual(kept)
  })
})
