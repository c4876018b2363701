// How many items a loop in steps handles between two yields: few enough that a step stays short,
// enough that the yields cost little beside the work when the steps run at once.
export const ITEMS_A_STEP = 8

// Whether the item at this 0-based count ends a step.
export function stepEnds(count: number): boolean {
  return count % ITEMS_A_STEP === ITEMS_A_STEP - 1
}
