// Proposal files as an assistant may leave them: any text is no proposal, a proposal with its
// reason for refusal, or a clean copy that holds only the known fields within their bounds.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { parsedJson } from '../../src/settings/agentFolder'
import { backtestProposalOf, portfolioProposalOf } from '../../src/settings/proposalCheck'

const RUNS = { seed: 68_2026, numRuns: 400 }

const anyValue = fc.jsonValue({ maxDepth: 2 })
const maybe = <T>(a: fc.Arbitrary<T>) => fc.oneof({ weight: 3, arbitrary: a }, { weight: 1, arbitrary: anyValue })
const name = maybe(fc.string({ maxLength: 220 }))
const portfolioFile = fc.record(
  {
    kind: maybe(fc.constant('lrv-studio.portfolio-proposal')),
    name,
    items: maybe(fc.array(maybe(fc.record({ report_id: maybe(fc.integer({ min: -2, max: 50 })), multiplier: maybe(fc.double({ min: -1, max: 1100 })), label: maybe(fc.string()), extra: anyValue }, { requiredKeys: [] })), { maxLength: 110 })),
    extra: anyValue,
  },
  { requiredKeys: [] },
)
const backtestFile = fc.record(
  {
    kind: maybe(fc.constant('lrv-studio.backtest-proposal')),
    name,
    source_report_id: maybe(fc.integer({ min: -2, max: 50 })),
    filter: maybe(fc.record({ kind: maybe(fc.constantFrom('symbol', 'comment')), keep: maybe(fc.array(maybe(fc.string()), { maxLength: 8 })) }, { requiredKeys: [] })),
    preview: maybe(fc.record({ net_profit: anyValue, profit_factor: anyValue, max_dd_pct: anyValue, return_dd: anyValue }, { requiredKeys: [] })),
  },
  { requiredKeys: [] },
)
// As the file comes: written from a record, or any text at all.
const fileText = fc.oneof(portfolioFile.map((v) => JSON.stringify(v)), backtestFile.map((v) => JSON.stringify(v)), fc.string())

function checkName(n: string) {
  expect(n).toBe(n.trim())
  expect(n.length).toBeGreaterThan(0)
  expect(n.length).toBeLessThanOrEqual(200)
}

describe('proposal files of any content', () => {
  it('are no proposal, a refusal with its reason, or a clean copy within bounds', () => {
    fc.assert(
      fc.property(fileText, (text) => {
        const parsed = parsedJson(text)
        if (!parsed.ok) return
        for (const check of [portfolioProposalOf(parsed.value), backtestProposalOf(parsed.value)]) {
          if (!check.ok) {
            if (check.fault === 'invalid') expect(check.error.length).toBeGreaterThan(0)
            continue
          }
          const p = check.proposal
          checkName(p.name)
          if (p.kind === 'lrv-studio.portfolio-proposal') {
            expect(Object.keys(p).sort()).toEqual(['items', 'kind', 'name'])
            expect(p.items.length).toBeGreaterThan(0)
            expect(p.items.length).toBeLessThanOrEqual(100)
            for (const item of p.items) {
              expect(Number.isSafeInteger(item.report_id) && item.report_id > 0).toBe(true)
              expect(item.multiplier >= 0 && item.multiplier <= 1000).toBe(true)
              expect(Object.keys(item).every((k) => ['report_id', 'multiplier', 'label'].includes(k))).toBe(true)
            }
          } else {
            expect(Object.keys(p).every((k) => ['kind', 'name', 'source_report_id', 'filter', 'preview'].includes(k))).toBe(true)
            expect(Number.isSafeInteger(p.source_report_id) && p.source_report_id > 0).toBe(true)
            expect(p.filter.keep.every((k) => typeof k === 'string')).toBe(true)
            for (const v of Object.values(p.preview ?? {})) expect(v === null || Number.isFinite(v)).toBe(true)
          }
        }
      }),
      RUNS,
    )
  })
})
