import { describe, expect, it } from 'vitest'
import { releaseDate, releaseItems } from '../../src/updates/releaseHistory'
import { checkRow, shownNotes, updateErrorLine } from '../../src/updates/updatesCard'
import type { UpdateState } from '../../src/updates/updateStore'

const found = { version: '0.2.7', notes: 'Faster imports.' }

describe('check row', () => {
  it.each<[UpdateState, boolean, ReturnType<typeof checkRow>]>([
    ['idle', false, { kind: 'check', upToDate: false, checking: false }],
    ['idle', true, { kind: 'check', upToDate: true, checking: false }],
    ['checking', false, { kind: 'check', upToDate: false, checking: true }],
    ['error', true, { kind: 'check', upToDate: false, checking: false }],
    ['available', false, { kind: 'available', version: '0.2.7' }],
    ['downloading', false, { kind: 'downloading', percent: 40 }],
    ['ready', false, { kind: 'ready' }],
  ])('in %s (up to date: %s)', (state, upToDate, expected) => {
    expect(checkRow(state, found, 40, upToDate)).toEqual(expected)
  })

  it('offers an update without a version with the empty text', () => {
    expect(checkRow('available', null, null, false)).toEqual({ kind: 'available', version: '' })
  })

  it('shows the notes only while the update is offered', () => {
    expect(shownNotes('available', found)).toBe('Faster imports.')
    expect(shownNotes('available', { version: '0.2.7', notes: null })).toBeNull()
    expect(shownNotes('downloading', found)).toBeNull()
    expect(shownNotes('ready', found)).toBeNull()
  })
})

describe('release list', () => {
  it('takes the items of the answer, and no list as none', () => {
    const items = [{ version: '0.2.6', pub_date: '2025-04-01T08:00:00Z', notes: 'First.' }]
    expect(releaseItems({ items })).toEqual(items)
    for (const answer of [null, {}, { items: 'x' }, 'text']) expect(releaseItems(answer)).toEqual([])
  })

  it('shows the first ten characters of the publication date', () => {
    expect(releaseDate({ version: '1', pub_date: '2025-04-01T08:00:00Z' })).toBe('2025-04-01')
    expect(releaseDate({ version: '1' })).toBe('')
  })
})

describe('error line', () => {
  const offline = 'Cannot reach the server.'
  it.each([
    'error sending request for url (http://127.0.0.1:1/api/studio/updates/linux/x86_64/0.2.6): Could not connect to server',
    'error sending request for url (https://updates.example/api/studio/updates/linux/x86_64/0.2.6): Could not resolve hostname',
    'error sending request for url (http://127.0.0.1:9/x): timed out after 30 s',
    'error sending request: the HTTP client could not start',
  ])('a server out of reach reads as one plain line, the transport text in its tooltip: %s', (error) => {
    expect(updateErrorLine(error, offline)).toEqual({ text: offline, detail: error })
  })

  it.each([
    'the update check answered HTTP 502',
    'the signature does not match the downloaded file',
    'the offered version is not a semantic version: x',
  ])('any other failure shows its own message: %s', (error) => {
    expect(updateErrorLine(error, offline)).toEqual({ text: error, detail: null })
  })
})
