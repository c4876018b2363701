// Profit buckets by open hour, open weekday and open month, summed in cents.
import { isoWeekday, utcHour, utcMonthKey } from './calendar'
import type { MonthBucket, PlBucket, Trade } from './records'
import { centsOf, fromCents } from './rounding'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

export interface TimeBuckets {
  byHour: PlBucket[]
  byWeekday: PlBucket[]
  byMonth: Map<string, MonthBucket>
}

function newBuckets(n: number): PlBucket[] {
  return Array.from({ length: n }, () => ({ win: 0, loss: 0, count: 0 }))
}

// A trade without a valid open time lies in no bucket. The sums are kept in cents until the end.
function addToBucket(bucket: PlBucket | undefined, p: number): void {
  if (!bucket) return
  if (p >= 0) bucket.win += p
  else bucket.loss += p
  bucket.count += 1
}

function inMoney(bucket: PlBucket): void {
  bucket.win = fromCents(bucket.win)
  bucket.loss = fromCents(bucket.loss)
}

export function timeBuckets(trades: Trade[], results: number[]): TimeBuckets {
  return runSteps(timeBucketsSteps(trades, results))
}

// A step a few trades.
export function* timeBucketsSteps(trades: Trade[], results: number[]): Generator<void, TimeBuckets, void> {
  const byHour = newBuckets(24)
  const byWeekday = newBuckets(7)
  const byMonth = new Map<string, MonthBucket>()
  for (let i = 0; i < trades.length; i++) {
    const trade = trades[i]
    const p = centsOf(results[i])
    addToBucket(byHour[utcHour(trade.openTimeMs)], p)
    addToBucket(byWeekday[isoWeekday(trade.openTimeMs) - 1], p)
    const key = utcMonthKey(trade.openTimeMs)
    let month = byMonth.get(key)
    if (!month) {
      month = { pl: 0, win: 0, loss: 0 }
      byMonth.set(key, month)
    }
    month.pl += p
    if (p >= 0) month.win += 1
    else month.loss += 1
    if (stepEnds(i)) yield
  }
  byHour.forEach(inMoney)
  byWeekday.forEach(inMoney)
  for (const month of byMonth.values()) month.pl = fromCents(month.pl)
  return { byHour, byWeekday, byMonth }
}
