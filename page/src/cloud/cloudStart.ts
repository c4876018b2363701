// The frame's first two start steps: the cached cloud lists from the database, waited for (a
// failure ends the start, shown with `databaseFailure`: the first read of the library is where a
// damaged file is named); then, with a stored key, the account and the lists never fetched,
// not waited for (their failures stay in the account and list state).
import type { StartStep } from '../kit/startSequence'
import type { CloudClient } from './cloudClient'

export function cloudStartSteps(
  cloud: Pick<CloudClient, 'loadCloudCache' | 'resumeAccount'>,
  databaseFailure: (error: string) => string,
): StartStep[] {
  return [
    { run: () => cloud.loadCloudCache(), failure: databaseFailure, final: true },
    {
      run: async () => {
        void cloud.resumeAccount().catch(() => undefined)
      },
    },
  ]
}
