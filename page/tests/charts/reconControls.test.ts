import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import ReconControls from '../../src/charts/ReconControls.vue'
import type { EquityResult } from '../../src/charts/storedRecon'
import { i18nInstance } from '../../src/i18n/localeSetup'

function result(quality: number | null): EquityResult {
  return {
    points: [[1, 1000, 1000]],
    bars: 1,
    max_eq_dd: 10,
    max_eq_dd_pct: 1,
    min_equity: 990,
    quality_pct: quality,
    bars_covered: 1,
    bars_expected: 2,
  }
}

function controls(quality: number | null, hourly: boolean) {
  return mount(ReconControls, {
    props: {
      reconstruction: result(quality),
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
})
