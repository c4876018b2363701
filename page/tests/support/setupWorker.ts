import { installInPageWorker } from './inPageWorker'

installInPageWorker()
