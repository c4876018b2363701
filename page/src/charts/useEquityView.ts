// The equity chart's own state and what it draws: toolbar choices, curve toggles, hidden members,
// and the curves, bands, series and panels that follow from them and the chart's inputs.
import { computed, ref, shallowRef } from 'vue'
import type { EquityResult } from './storedRecon'
import { useSlicedResult } from '../kit/useSlicedResult'
import type { Trade } from '../stats/records'
import { panelLayout } from './equityLayout'
import { shownStagnationAreas, type DirectionFilter, type DrawdownMode, type StagnationMode, type TimeSpan } from './equitySeries'
import { equityDrawingSteps, memberCurvesSteps, noCurves, noDrawing, tradeCurvesSteps } from './equityWork'
import type { PortfolioMember } from './portfolioMember'
import type { ReconBasis } from './useEquityRecon'

export interface EquityInputs {
  trades: Trade[]
  deposit: number
  initialBal: number
  lotNormalize: boolean
  defaultLot: number | null
  members?: PortfolioMember[]
  // the run's dates, drawn with the deposit while no trade is shown
  span?: TimeSpan | null
}

export function useEquityView(inputs: EquityInputs, reconstruction: () => EquityResult | null) {
  const direction = ref<DirectionFilter>('both')
  const drawdownMode = ref<DrawdownMode>('off')
  const stagnationMode = ref<StagnationMode>('off')
  const volume = ref<'off' | 'on'>('off')
  const curves = ref({ balanceShown: true, equityShown: true })
  const hidden = shallowRef<Set<string>>(new Set())

  // the work over the trades runs in slices; what is shown stays until the new work is done
  const curveArgs = () => ({
    trades: inputs.trades,
    deposit: inputs.deposit,
    initialBal: inputs.initialBal,
    lotNormalize: inputs.lotNormalize,
    defaultLot: inputs.defaultLot,
    direction: direction.value,
  })
  const traded = useSlicedResult(curveArgs, tradeCurvesSteps, noCurves(curveArgs()))
  const memberCurves = useSlicedResult(() => inputs.members ?? [], memberCurvesSteps, [])
  const basis = computed<ReconBasis>(() => {
    const { args, chartTrades, maps } = traded.result.value
    return { ...args, chartTrades, maps }
  })

  const hasRecon = computed(() => reconstruction() !== null)
  // Without a reconstruction the balance is always shown.
  const shown = computed(() => (hasRecon.value ? curves.value : { ...curves.value, balanceShown: true }))
  const bands = computed(() => (shown.value.balanceShown ? shownStagnationAreas(traded.result.value.areas, stagnationMode.value) : []))
  const members = computed(() => inputs.members ?? [])
  // until the first curves are done nothing is drawn, not even the deposit over the run's dates
  const ready = computed(() => traded.ready.value && memberCurves.ready.value)
  const drawing = useSlicedResult(
    () => ({
      curves: traded.result.value,
      members: ready.value ? memberCurves.result.value : [],
      hidden: hidden.value,
      balanceShown: shown.value.balanceShown,
      equityShown: shown.value.equityShown,
      recon: reconstruction(),
      drawdownMode: drawdownMode.value,
      volumeOn: volume.value === 'on',
      span: ready.value ? (inputs.span ?? null) : null,
    }),
    equityDrawingSteps,
    noDrawing(),
  )
  const specs = computed(() => drawing.result.value.specs)
  const view = computed(() => drawing.result.value.view)
  const layout = computed(() => panelLayout(drawdownMode.value !== 'off', volume.value === 'on'))

  return {
    direction,
    drawdownMode,
    stagnationMode,
    volume,
    curves,
    hidden,
    basis,
    hasRecon,
    shown,
    bands,
    members,
    specs,
    view,
    layout,
    // whether the curves of the trades and members first given are drawn
    ready,
    busy: computed(() => traded.busy.value || memberCurves.busy.value || drawing.busy.value),
  }
}
