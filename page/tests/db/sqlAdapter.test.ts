// @vitest-environment node
// The test service binds and answers as the host's SQL service does.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { openTestSql, type TestSql } from '../support/sqliteService'

describe('the SQLite test service', () => {
  let t: TestSql
  let db: string
  beforeEach(async () => {
    t = openTestSql()
    db = await t.service.load('sqlite:lrv.db')
  })
  afterEach(() => t.close())

  it('binds "$N" by position, also twice and out of order, and NULL past the end', async () => {
    const rows = await t.service.select(db, 'SELECT $2 AS a, $1 AS b, $2 || $2 AS c, $3 AS d', ['x', 'y'])
    expect(rows).toEqual([{ a: 'y', b: 'x', c: 'yy', d: null }])
  })

  it.each([
    [3, 'integer', 3],
    [2.5, 'real', 2.5],
    [-0, 'integer', 0],
    [1e21, 'real', 1e21],
    [true, 'integer', 1],
    [false, 'integer', 0],
    [null, 'null', null],
    [Number.NaN, 'null', null],
    ['7', 'text', '7'],
  ])('binds %s as %s', async (value, type, back) => {
    const rows = await t.service.select(db, 'SELECT typeof($1) AS t, $1 AS v', [value])
    expect(rows).toEqual([{ t: type, v: back }])
  })

  it('binds lists and records as their JSON text and answers blobs as byte lists', async () => {
    const values = [[1, 'a'], { k: true }] as unknown as string[]
    expect(await t.service.select(db, 'SELECT $1 AS a, $2 AS b, x\'00ff\' AS c', values)).toEqual([
      { a: '[1,"a"]', b: '{"k":true}', c: [0, 255] },
    ])
  })

  it('leaves "$" inside literals and comments alone and refuses other placeholder forms', async () => {
    expect(await t.service.select(db, "SELECT '$1' AS a, 2 AS \"x$1\" -- $2\n, $1 AS c", [5])).toEqual([
      { a: '$1', x$1: 2, c: 5 },
    ])
    await expect(t.service.select(db, 'SELECT :name', [])).rejects.toBe(
      'unsupported placeholder :name: values are bound as $1, $2, ...',
    )
    await expect(t.service.select(db, 'SELECT $0', [])).rejects.toMatch(/^unsupported placeholder \$0/)
  })

  it('answers rows as arrays under their column names when asked, blobs as byte lists', async () => {
    expect(await t.service.selectArrays(db, "SELECT $1 AS a, 'x' AS b, x'00ff' AS c UNION ALL SELECT 2, NULL, NULL", [1])).toEqual({
      columns: ['a', 'b', 'c'],
      rows: [
        [1, 'x', [0, 255]],
        [2, null, null],
      ],
    })
    expect(await t.service.selectArrays(db, 'SELECT 1 AS n WHERE 0', [])).toEqual({ columns: ['n'], rows: [] })
  })

  it('answers rows affected and the last inserted id, and counts no rows for a select', async () => {
    const first = await t.service.execute(db, "INSERT INTO report_groups (name) VALUES ('a'), ('b')", [])
    expect(first).toEqual({ rowsAffected: 2, lastInsertId: 2 })
    const read = await t.service.execute(db, 'SELECT * FROM report_groups', [])
    expect(read).toEqual({ rowsAffected: 0, lastInsertId: 2 })
    expect(await t.service.select(db, "UPDATE report_groups SET name = 'c'", [])).toEqual([])
  })

  it('runs a batch as one transaction and fails it whole with the failing statement\'s error', async () => {
    const ok = await t.service.batch(db, [
      { query: 'INSERT INTO report_groups (name) VALUES ($1)', values: ['a'] },
      { query: 'INSERT INTO report_groups (name) VALUES ($1)', values: ['b'] },
    ])
    expect(ok).toEqual([
      { rowsAffected: 1, lastInsertId: 1 },
      { rowsAffected: 1, lastInsertId: 2 },
    ])
    await expect(
      t.service.batch(db, [
        { query: 'INSERT INTO report_groups (name) VALUES ($1)', values: ['c'] },
        { query: 'INSERT INTO report_groups (name) VALUES ($1)', values: [null] },
      ]),
    ).rejects.toBe('NOT NULL constraint failed: report_groups.name')
    expect(await t.service.select(db, 'SELECT name FROM report_groups ORDER BY id', [])).toEqual([
      { name: 'a' },
      { name: 'b' },
    ])
    expect(await t.service.batch(db, [])).toEqual([])
  })

  it('refuses another database and statements before the load', async () => {
    await expect(t.service.load('sqlite:other.db')).rejects.toBe(
      'unknown database sqlite:other.db: only sqlite:lrv.db can be loaded',
    )
    const fresh = openTestSql()
    try {
      await expect(fresh.service.select('sqlite:lrv.db', 'SELECT 1', [])).rejects.toBe(
        'database sqlite:lrv.db is not loaded',
      )
    } finally {
      fresh.close()
    }
  })
})
