import { describe, expect, it } from 'vitest'
import { downloadRange, presetDates, workerCount, type RangePreset } from '../../src/history/downloadRange'
import { dayEndUnix, dayStartUnix, utcDateText } from '../../src/history/utcDates'

// 2025-06-15 10:30:00 UTC
const NOW = 1_749_983_400
const DAY = 86400

describe('UTC dates', () => {
  it.each([
    ['2024-03-04', 1_709_510_400],
    ['2003-01-01', 1_041_379_200],
    ['2024-02-29', 1_709_164_800],
  ])('%s starts at %i and ends a second before the next day', (text, start) => {
    expect(dayStartUnix(text)).toBe(start)
    expect(dayEndUnix(text)).toBe(start + DAY - 1)
    expect(utcDateText(start + 12 * 3600)).toBe(text)
  })

  it.each(['', '2023-02-29', '2024-13-01', '2024-3-4', 'yesterday'])('%j is no date', (text) => {
    expect(dayStartUnix(text)).toBeNull()
    expect(dayEndUnix(text)).toBeNull()
  })
})

describe('presetDates', () => {
  it.each<[RangePreset, number | null, string]>([
    ['year', null, '2024-06-15'],
    ['month', null, '2025-05-15'],
    ['all', 1_709_510_400, '2003-01-01'],
    ['new', 1_709_510_400 + 5000, '2024-03-04'],
    ['new', null, '2003-01-01'],
    ['new', 0, '2003-01-01'],
  ])('%s with last cached %j starts %s and ends yesterday', (preset, last, from) => {
    expect(presetDates(preset, NOW + 0.9, last)).toEqual({ from, to: '2025-06-14' })
  })
})

describe('downloadRange', () => {
  const endOfYesterday = 1_749_945_599

  it.each([
    ['2025-06-01', '2025-06-10', { fromUnix: 1_748_736_000, toUnix: 1_749_599_999 }],
    ['2025-06-10', '2025-06-15', { fromUnix: 1_749_513_600, toUnix: endOfYesterday }],
    ['2025-06-10', '2026-01-01', { fromUnix: 1_749_513_600, toUnix: endOfYesterday }],
    ['2025-06-14', '2025-06-14', { fromUnix: 1_749_859_200, toUnix: endOfYesterday }],
  ])('%s to %s asks for whole UTC days up to yesterday', (from, to, range) => {
    expect(downloadRange(from, to, NOW)).toEqual(range)
  })

  it.each([
    ['2025-06-15', '2025-06-15'],
    ['2025-06-15', '2025-06-20'],
    ['2025-06-10', '2025-06-01'],
    ['', '2025-06-01'],
    ['2025-06-01', ''],
  ])('%j to %j is refused', (from, to) => {
    expect(downloadRange(from, to, NOW)).toBeNull()
  })
})

describe('workerCount', () => {
  it.each([
    ['', 1],
    ['0', 1],
    ['abc', 1],
    ['-3', 1],
    ['1', 1],
    ['4', 4],
    ['3.7', 3],
    ['16', 16],
    ['17', 16],
    ['1e9', 16],
    ['Infinity', 1],
  ])('stored %j sends %i workers', (stored, n) => {
    expect(workerCount(stored)).toBe(n)
  })
})
