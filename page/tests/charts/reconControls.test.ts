import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import ReconControls from '../../src/charts/ReconControls.vue'
import type { EquityResult } from '../../src/charts/storedRecon'
import { i18nInstance } from '../../src/i18n/localeSetup'

function result(quality: number | null, unconfirmed?: number): EquityResult {
  return {
    points: [[1, 1000, 1000]],
    bars: 1,
    max_eq_dd: 10,
    max_eq_dd_pct: 1,
    min_equity: 990,
    quality_pct: quality,
    bars_covered: 1,
    bars_expected: 2,
    ...(unconfirmed === undefined ? {} : { bars_unconfirmed: unconfirmed }),
  }
}

function controls(quality: number | null, hourly: boolean, unconfirmed?: number) {
  return mount(ReconControls, {
    props: {
      reconstruction: result(quality, unconfirmed),
      busy: false,
      status: '',
      error: '',
      sourceLabel: 'Dukascopy · Ticks',
      hasTrades: true,
      balanceShown: true,
      equityShown: true,
      hourly,
    },
    global: { plugins: [i18nInstance] },
  })
}

describe('ReconControls', () => {
  it.each([
    [50, true],
    [99.99, true],
    [100, false],
    [null, false],
  ])('a quality of %s is in the warning colour: %s', (quality, warned) => {
    expect(controls(quality, true).get('[data-testid="eq-quality"]').classes().includes('warn')).toBe(warned)
  })

  it('names hours in the quality tooltip of a reconstruction from ticks, M1 bars otherwise', () => {
    expect(controls(50, true).get('[data-testid="eq-mq"]').attributes('title')).toBe('1 / 2 hours')
    expect(controls(50, false).get('[data-testid="eq-mq"]').attributes('title')).toBe('Modeling quality: 1 of 2 expected M1 bars covered position minutes')
  })

  it.each([
    ['from ticks', true, 1300, '· 1,300 hours'],
    ['from M1 bars', false, 1200, '· 1,200 M1'],
  ])('names beside a full quality the unconfirmed slots of a reconstruction %s, with what settles them', (_, hourly, n, text) => {
    const c = controls(100, hourly, n)
    const note = c.get('[data-testid="eq-unconfirmed"]')
    expect(note.text()).toBe(text)
    expect(note.attributes('title')).toBe('Check the period and download missing data')
    expect(c.get('[data-testid="eq-quality"]').classes()).toContain('warn')
  })

  it.each([undefined, 0, null])('names nothing beside the quality with unconfirmed slots %s', (n) => {
    const c = controls(100, true, n as number | undefined)
    expect(c.find('[data-testid="eq-unconfirmed"]').exists()).toBe(false)
    expect(c.get('[data-testid="eq-quality"]').classes()).not.toContain('warn')
  })
})
