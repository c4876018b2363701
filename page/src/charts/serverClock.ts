// The trade server's clock a report's times are printed in, as the user set it ("Time zone (GMT)"
// and its daylight-saving rule, the settings the CSV export shifts the cache's UTC times by). The
// reconstructions from the UTC cache send it so that the core meets the cache at the trades' UTC
// times; a terminal's own M1 history is in the server's clock and takes none.
import { readStored } from '../kit/localStore'

export interface ServerClock {
  gmtOffset: number
  dst: string
}

export function serverClock(read: (key: string) => string | null = readStored): ServerClock {
  const offset = Math.trunc(Number(read('lrv.duka.gmt') ?? '2'))
  return { gmtOffset: Number.isFinite(offset) ? offset : 0, dst: read('lrv.duka.dst') || 'us' }
}
