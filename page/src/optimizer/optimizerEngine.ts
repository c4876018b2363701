// The optimizer engine as the optimizer page uses it.
export { dailyCorrelationMatrix, pearsonCorrelation } from './correlation'
export { evaluateWeights, roundMetric } from './evaluateWeights'
export { objectiveLabelKeys, objectiveScore } from './objectives'
export { prepareOptimization } from './prepareOptimization'
export { rerankWithFullEquity, yieldToUi } from './rerankWithFullEquity'
export { searchWeights } from './searchWeights'
export type * from './optimizerRecords'
