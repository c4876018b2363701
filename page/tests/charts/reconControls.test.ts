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

describe('ReconControls', () => {
  it.each([
    [50, true],
    [99.99, true],
    [100, false],
    [null, false],
  ])('a quality of %s is in the warning colour: %s', (quality, warned) => {
    const w = mount(ReconControls, {
      props: {
        reconstruction: result(quality),
        busy: false,
        status: '',
        error: '',
        sourceLabel: 'Dukascopy · Ticks',
        hasTrades: true,
        balanceShown: true,
        equityShown: true,
      },
      global: { plugins: [i18nInstance] },
    })
    expect(w.get('[data-testid="eq-quality"]').classes().includes('warn')).toBe(warned)
  })
})
