// Bounded waits for the end-to-end tests: each ends in an error that names what it waited for, so a
// wait that never comes fails its test within its bound instead of holding the run.

// The default bound of a wait, in ms; LRV_E2E_WAIT_MS sets another (a slower machine, a harness test).
export const WAIT_MS = Number(process.env.LRV_E2E_WAIT_MS ?? 60000)

const seconds = (ms) => `${Math.round(ms / 100) / 10} s`

// Settles as `promise` does, or fails once `ms` have passed.
export function within(promise, what, ms = WAIT_MS) {
  let timer
  const bound = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`waited ${seconds(ms)} in vain for ${what}`)), ms)
  })
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer))
}

// Asks `check` (which may answer a promise) every `every` ms until it answers a truthy value, and
// answers that value; fails once `ms` have passed.
export async function until(check, what, ms = WAIT_MS, every = 50) {
  const end = Date.now() + ms
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() >= end) throw new Error(`waited ${seconds(ms)} in vain for ${what}`)
    await new Promise((r) => setTimeout(r, every))
  }
}
