// Yes/no questions, shown one at a time in the order they were asked.
export interface ConfirmRequest {
  id: number;
  message: string;
  resolve: (answer: boolean) => void;
}

export const confirmQueue: { current: ConfirmRequest | null; queue: ConfirmRequest[] } = $state({
  current: null,
  queue: [],
});

let nextId = 1;

export function confirm(message: string): Promise<boolean> {
  return new Promise((resolve) => {
    const request = { id: nextId++, message, resolve };
    if (confirmQueue.current === null) confirmQueue.current = request;
    else confirmQueue.queue = [...confirmQueue.queue, request];
  });
}

// Answers the question on screen and shows the next one.
export function answerConfirm(answer: boolean): void {
  const request = confirmQueue.current;
  if (!request) return;
  const [next, ...rest] = confirmQueue.queue;
  confirmQueue.current = next ?? null;
  confirmQueue.queue = rest;
  request.resolve(answer);
}
