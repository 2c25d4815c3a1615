// One piece of work in a worker of its own, with progress on the way, so the
// page keeps drawing; on the page itself when no worker can start (an old
// engine, a blocked script), so the work never waits on one.

/** What such a worker posts back: progress, then one end. */
export type WorkerTaskMessage<Progress, Result, Failure> =
  | { type: "progress"; progress: Progress }
  | { type: "done"; ok: true; result: Result }
  | ({ type: "done"; ok: false } & Failure);

export interface WorkerTask<Progress, Result, Failure> {
  /** Written by the caller, `new Worker(new URL(…), …)`, so that the bundler finds the worker. */
  start: () => Worker;
  /** Hands the work over to the started worker. */
  send: (worker: Worker) => void;
  /** The same work on the page. */
  here: () => Promise<Result>;
  failed: (failure: Failure) => Error;
  onProgress?: (progress: Progress) => void;
}

export function runWorkerTask<Progress, Result, Failure>(task: WorkerTask<Progress, Result, Failure>): Promise<Result> {
  if (typeof Worker === "undefined") return task.here();
  return new Promise<Result>((resolve, reject) => {
    let worker: Worker;
    try {
      worker = task.start();
    } catch {
      resolve(task.here());
      return;
    }
    worker.onmessage = (event: MessageEvent<WorkerTaskMessage<Progress, Result, Failure>>) => {
      const message = event.data;
      if (message.type === "progress") {
        task.onProgress?.(message.progress);
        return;
      }
      worker.terminate();
      if (message.ok) resolve(message.result);
      else reject(task.failed(message));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(task.here());
    };
    task.send(worker);
  });
}
