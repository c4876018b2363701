import { beforeEach, describe, expect, it, vi } from 'vitest'

const invoke = vi.fn()
vi.mock('../../src/host/invoke', () => ({ invoke: (...args: unknown[]) => invoke(...args) }))

const sql = await import('../../src/host/sql')

describe('the SQL service wrapper', () => {
  beforeEach(() => invoke.mockReset())

  it('sends each operation with the fixed argument shape', async () => {
    invoke.mockResolvedValue('answer')
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => sql.load('sqlite:lrv.db'), 'plugin:sql|load', { db: 'sqlite:lrv.db' }],
      [
        () => sql.select('sqlite:lrv.db', 'SELECT * FROM reports WHERE id = $1', [3]),
        'plugin:sql|select',
        { db: 'sqlite:lrv.db', query: 'SELECT * FROM reports WHERE id = $1', values: [3] },
      ],
      [
        () => sql.select('sqlite:lrv.db', 'PRAGMA journal_mode = WAL'),
        'plugin:sql|select',
        { db: 'sqlite:lrv.db', query: 'PRAGMA journal_mode = WAL', values: [] },
      ],
      [
        () => sql.selectArrays('sqlite:lrv.db', 'SELECT * FROM deals WHERE report_id = $1', [3]),
        'plugin:sql|select',
        { db: 'sqlite:lrv.db', query: 'SELECT * FROM deals WHERE report_id = $1', values: [3], arrays: true },
      ],
      [
        () => sql.execute('sqlite:lrv.db', 'UPDATE reports SET name = $1 WHERE id = $2', [null, 7]),
        'plugin:sql|execute',
        { db: 'sqlite:lrv.db', query: 'UPDATE reports SET name = $1 WHERE id = $2', values: [null, 7] },
      ],
      [
        () => sql.execute('sqlite:lrv.db', 'PRAGMA foreign_keys = ON'),
        'plugin:sql|execute',
        { db: 'sqlite:lrv.db', query: 'PRAGMA foreign_keys = ON', values: [] },
      ],
      [
        () =>
          sql.batch('sqlite:lrv.db', [
            { query: 'DELETE FROM portfolio_items WHERE portfolio_id = $1', values: [1] },
            { query: 'DELETE FROM portfolios WHERE id = 1' },
          ]),
        'plugin:sql|batch',
        {
          db: 'sqlite:lrv.db',
          statements: [
            { query: 'DELETE FROM portfolio_items WHERE portfolio_id = $1', values: [1] },
            { query: 'DELETE FROM portfolios WHERE id = 1', values: [] },
          ],
        },
      ],
      [() => sql.close('sqlite:lrv.db'), 'plugin:sql|close', { db: 'sqlite:lrv.db' }],
    ]
    for (const [run, name, args] of cases) {
      invoke.mockClear()
      await expect(run()).resolves.toBe('answer')
      expect(invoke).toHaveBeenCalledTimes(1)
      expect(invoke).toHaveBeenCalledWith(name, args)
    }
  })

  it('answers what the service answers', async () => {
    invoke.mockResolvedValueOnce([{ id: 1, name: 'g' }])
    await expect(sql.select('sqlite:lrv.db', 'SELECT id, name FROM report_groups')).resolves.toEqual([
      { id: 1, name: 'g' },
    ])
    invoke.mockResolvedValueOnce({ rowsAffected: 1, lastInsertId: 5 })
    await expect(sql.execute('sqlite:lrv.db', 'INSERT INTO report_groups (name) VALUES ($1)', ['g'])).resolves.toEqual(
      { rowsAffected: 1, lastInsertId: 5 },
    )
  })

  it("rejects with SQLite's text", async () => {
    invoke.mockRejectedValueOnce('no such table: nowhere')
    await expect(sql.select('sqlite:lrv.db', 'SELECT * FROM nowhere')).rejects.toBe('no such table: nowhere')
  })
})
