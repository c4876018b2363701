import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { createImportGuard } from '../../src/cloud/importGuard'
import { createCloudImport } from '../../src/lists/cloudImport'
import { deferred } from './deferred'

describe('import from the cloud', () => {
  it('refuses a second import while one runs', async () => {
    const guard = createImportGuard()
    const imports = createCloudImport('backtest', guard.isImporting)
    const first = deferred<void>()
    const running = imports.run(4, () => first.promise)
    expect(imports.importId.value).toBe(4)
    expect(imports.importing(4)).toBe(true)
    expect(await imports.run(5, async () => {})).toBe(false)
    first.resolve()
    expect(await running).toBe(true)
    expect(imports.importId.value).toBeNull()
  })

  it('refuses an id an earlier copy of the page is still importing', async () => {
    const guard = createImportGuard()
    const held = deferred<void>()
    const earlier = guard.guarded('backtest', 4, () => held.promise)
    const imports = createCloudImport('backtest', guard.isImporting)
    expect(imports.importing(4)).toBe(true)
    let ran = false
    expect(await imports.run(4, async () => void (ran = true))).toBe(false)
    expect(ran).toBe(false)
    expect(imports.importId.value).toBeNull()
    // another id, or the same id of the other kind, goes
    expect(await imports.run(5, async () => {})).toBe(true)
    expect(await createCloudImport('portfolio', guard.isImporting).run(4, async () => {})).toBe(true)
    held.resolve()
    await earlier
    expect(imports.importing(4)).toBe(false)
  })

  it('frees the page after a failed import', async () => {
    const imports = createCloudImport('portfolio', () => false)
    await expect(imports.run(1, async () => Promise.reject(new Error('gone')))).rejects.toThrow('gone')
    expect(imports.importId.value).toBeNull()
  })
})

describe('an import of an earlier copy of the page', () => {
  it('lists the page again once it ends, not for the page’s own import', async () => {
    const guard = createImportGuard()
    const held = deferred<void>()
    const earlier = guard.guarded('portfolio', 4, () => held.promise)
    const imports = createCloudImport('portfolio', guard.isImporting)
    let refreshed = 0
    imports.refreshAfterEarlier(() => [4, 5], async () => void refreshed++)
    const own = deferred<void>()
    const running = imports.run(5, () => guard.guarded('portfolio', 5, () => own.promise))
    own.resolve()
    await running
    await nextTick()
    expect(refreshed).toBe(0)
    held.resolve()
    await earlier
    await nextTick()
    expect(refreshed).toBe(1)
  })
})
