import { describe, expect, it, vi } from 'vitest'

describe('the tests’ waits', () => {
  it('wait past the one second a loaded machine passes while a view is drawn', async () => {
    const ready = Date.now() + 1500
    await vi.waitFor(() => expect(Date.now()).toBeGreaterThanOrEqual(ready))
  })

  it('keep a bound a test names, and fail once it has passed', async () => {
    const began = Date.now()
    await expect(vi.waitFor(() => expect('never').toBe('ready'), 200)).rejects.toThrow()
    await expect(vi.waitFor(() => expect('never').toBe('ready'), { timeout: 200 })).rejects.toThrow()
    expect(Date.now() - began).toBeLessThan(5000)
  })
})
