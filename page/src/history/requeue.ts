// The cache check's damaged files turned into downloads that fetch them again.
import { catalogInstruments, feedSymbolName, weekArgs } from '../instruments/instrumentCatalog'
import type { BrokenFile, DoubtedSlot, DukaCheck } from '../instruments/dukaRecords'
import type { EnqueueArgs } from '../instruments/dukaCommands'

export interface RequeueGroup {
  feed: string
  kind: string
  fromUnix: number
  toUnix: number
  point: number
  crypto: boolean
  stock?: true
}

// The point of a folder that is no catalog instrument.
export const UNKNOWN_FEED_POINT = 1000

// One range per feed folder and kind, from the first to the last second of the last damaged hour
// or day (the core's ranges include their end second), in the order the groups first appear; a folder that is no catalog instrument downloads with
// UNKNOWN_FEED_POINT. A file the check could not delete would not be fetched again: it is left out.
export function requeueGroups(broken: readonly BrokenFile[]): RequeueGroup[] {
  const groups = new Map<string, { feed: string; kind: string; point: number; week: { crypto: boolean; stock?: true }; first: number; last: number }>()
  for (const file of broken) {
    if (!file.removed) continue
    const instrument = catalogInstruments.find((i) => feedSymbolName(i) === file.feed)
    const key = `${file.feed}|${file.kind}`
    const group = groups.get(key)
    if (group) {
      group.first = Math.min(group.first, file.unix)
      group.last = Math.max(group.last, file.unix)
    } else {
      groups.set(key, {
        feed: file.feed,
        kind: file.kind,
        point: instrument?.point ?? UNKNOWN_FEED_POINT,
        week: instrument ? weekArgs(instrument) : { crypto: false },
        first: file.unix,
        last: file.unix,
      })
    }
  }
  return [...groups.values()].map((g) => ({
    feed: g.feed,
    kind: g.kind,
    fromUnix: g.first,
    toUnix: g.last + (g.kind === 'm1' ? 86400 : 3600) - 1,
    point: g.point,
    ...g.week,
  }))
}

export interface CheckSteps {
  checkDir(destDir: string, onlyFeed: string | null): Promise<DukaCheck>
  enqueue(args: EnqueueArgs): Promise<unknown>
}

export interface CheckOutcome {
  broken: number
  checked: number
  queued: number
  // the broken entries by name, as brokenNames gives them
  names: string[]
  // the doubted slots by name, likewise
  doubted: string[]
}

// Broken entries named at most; more are summed up by an ellipsis.
export const NAMED_AT_MOST = 20

// Each broken entry (or doubted slot) as its feed folder, kind and UTC hour (ticks) or day (M1), one
// a line, the first NAMED_AT_MOST of them and an ellipsis after.
export function brokenNames(broken: readonly DoubtedSlot[]): string[] {
  const names = broken.slice(0, NAMED_AT_MOST).map((b) => {
    const at = new Date(b.unix * 1000).toISOString()
    return `${b.feed} ${b.kind} ${b.kind === 'm1' ? at.slice(0, 10) : `${at.slice(0, 10)} ${at.slice(11, 16)}`}`
  })
  return broken.length > NAMED_AT_MOST ? [...names, '…'] : names
}

// Unconfirmed slots by name under their heading: what the feed answered for them, and what settles
// them (the hint the quality figure gives them); nothing when there are none.
export function unconfirmedLines(names: readonly string[], t: (key: string) => string): string[] {
  return names.length ? [`${t('duka.noData')} · ${t('duka.resyncHint')}`, ...names] : []
}

// Checks the folder (or one feed folder) and queues each group again, one call after the other;
// a failed enqueue is passed over and not counted. A failing check fails with its error.
export async function checkAndRequeue(
  steps: CheckSteps,
  destDir: string,
  onlyFeed: string | null,
  threads: number,
): Promise<CheckOutcome> {
  const check = await steps.checkDir(destDir, onlyFeed)
  let queued = 0
  for (const g of requeueGroups(check.broken)) {
    try {
      await steps.enqueue({ symbol: g.feed, point: g.point, fromUnix: g.fromUnix, toUnix: g.toUnix, destDir, threads, kind: g.kind, crypto: g.crypto, ...(g.stock ? { stock: true } : {}) })
      queued += 1
    } catch {
      // not counted; the next group goes on
    }
  }
  return { broken: check.broken.length, checked: check.checked, queued, names: brokenNames(check.broken), doubted: brokenNames(check.doubted ?? []) }
}
