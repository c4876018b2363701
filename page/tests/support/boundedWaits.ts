import { vi } from 'vitest'

// vi.waitFor's own bound is one second, which a loaded machine passes while a view is still being
// drawn: every wait of the page's tests is bounded for a slow machine, unless it names its own bound.
const waitFor = vi.waitFor.bind(vi)
vi.waitFor = ((callback, options) =>
  waitFor(callback, { timeout: 15_000, ...(typeof options === 'number' ? { timeout: options } : options) })) as typeof vi.waitFor
