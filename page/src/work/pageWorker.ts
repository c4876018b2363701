// The page's worker: the heavy work of the page runs here, off the thread that draws.
import { serveWork } from './workServe'
import { pageTasks } from './pageTasks'
import type { WorkPort } from './workProtocol'

serveWork(self as unknown as WorkPort, pageTasks)
