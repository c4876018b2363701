import { beforeEach, describe, expect, it, vi } from 'vitest'

const core = vi.hoisted(() => ({ calls: [] as unknown[], answer: null as null | ((offset: number, length: number) => unknown) }))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: { path: string; offset: number; length: number }) => {
    core.calls.push({ name, ...args })
    return core.answer!(args.offset, args.length)
  }),
}))

import { PART_LENGTH, reportFileParts } from '../../src/reports/reportFile'

async function partsOf(path: string) {
  const parts = []
  for await (const part of reportFileParts(path)) parts.push(part)
  return parts
}

beforeEach(() => {
  core.calls = []
})

describe('reportFileParts', () => {
  it('asks the core for one bounded part after another until the last', async () => {
    const size = 2 * PART_LENGTH + 5
    core.answer = (offset, length) => {
      const next = Math.min(size, offset + length)
      return { text: `[${offset}]`, next, size }
    }
    expect(await partsOf('/r/a.html')).toEqual([
      { text: '[0]', share: PART_LENGTH / size },
      { text: `[${PART_LENGTH}]`, share: (2 * PART_LENGTH) / size },
      { text: `[${2 * PART_LENGTH}]`, share: 1 },
    ])
    expect(core.calls).toEqual([0, PART_LENGTH, 2 * PART_LENGTH].map((offset) => ({ name: 'read_report_file', path: '/r/a.html', offset, length: PART_LENGTH })))
  })

  it('reads an empty text as one part', async () => {
    core.answer = () => ({ text: '', next: 0, size: 0 })
    expect(await partsOf('/r/empty.html')).toEqual([{ text: '', share: 1 }])
  })

  it('fails, rather than asking forever, when a part does not move on', async () => {
    core.answer = () => ({ text: '', next: 0, size: 10 })
    await expect(partsOf('/r/stuck.html')).rejects.toThrow('Failed to read the report file')
    expect(core.calls).toHaveLength(1)
  })
})
