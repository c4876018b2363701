import { describe, expect, it } from 'vitest'
import { backtestLabel, memberProgress, portfolioLabel, uploadSelection, type SelectionUpload } from '../../src/lists/cloudUpload'

const t = (key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key)

function run(over: Partial<SelectionUpload> & { cloudIds?: Record<number, number | null> }) {
  const calls: string[] = []
  const cloudIds = over.cloudIds ?? {}
  const upload: SelectionUpload = {
    section: 'bts',
    selection: [1, 2, 3],
    cloudIdOf: (id) => cloudIds[id],
    labelOf: (id) => `L${id}`,
    upload: async (id, i, n, label) => {
      calls.push(`${id} ${i}/${n} ${label}`)
      return { duplicate: false }
    },
    t,
    ...over,
  }
  return { calls, outcome: uploadSelection(upload) }
}

describe('upload of the selection', () => {
  it('sends nothing when every item is in the cloud already', async () => {
    const { calls, outcome } = run({ cloudIds: { 1: 11, 2: 12, 3: 13 }, section: 'pfs' })
    expect(await outcome).toEqual({ text: 'pfs.cloudAllSynced', ran: false })
    expect(calls).toEqual([])
  })

  it('uploads the others in selection order, also an id no longer listed', async () => {
    const { calls, outcome } = run({ selection: [3, 1, 2, 9], cloudIds: { 1: 11, 2: null, 3: null } })
    expect(await outcome).toEqual({ text: 'bts.cloudDoneOk {"n":3} · bts.cloudDoneDup {"n":1}', ran: true })
    expect(calls).toEqual(['3 0/3 L3', '2 1/3 L2', '9 2/3 L9'])
  })

  it('counts duplicates with the linked ones and goes on after a failure', async () => {
    const { outcome } = run({
      selection: [1, 2, 3, 4],
      cloudIds: { 4: 44 },
      upload: async (id) => {
        if (id === 2) throw new Error('Report #2 not found')
        return { duplicate: id === 3 }
      },
    })
    expect((await outcome).text).toBe(
      'bts.cloudDoneOk {"n":1} · bts.cloudDoneDup {"n":2} · bts.cloudDoneFail {"n":1,"list":"L2: Report #2 not found"}',
    )
  })

  it('lists every failure', async () => {
    const { outcome } = run({
      upload: async (id) => {
        throw `boom ${id}`
      },
    })
    expect((await outcome).text).toBe('bts.cloudDoneOk {"n":0} · bts.cloudDoneFail {"n":3,"list":"L1: boom 1; L2: boom 2; L3: boom 3"}')
  })
})

describe('upload labels', () => {
  it.each([
    [{ name: 'A', expert: 'E' }, 'A'],
    [{ name: '', expert: 'E' }, ''],
    [{ name: null, expert: 'E' }, 'E'],
    [{ name: null, expert: null }, '#5'],
    [undefined, '#5'],
  ])('a backtest %o is %s', (row, label) => {
    expect(backtestLabel(row, 5)).toBe(label)
  })

  it('a portfolio is its name, else its id', () => {
    expect(portfolioLabel({ name: 'P' }, 5)).toBe('P')
    expect(portfolioLabel(undefined, 5)).toBe('#5')
  })
})

it('writes a member of a portfolio upload with its place', () => {
  expect(memberProgress({ item: 2, total: 5, name: 'EURUSD trend' })).toBe('EURUSD trend (2/5)')
})
