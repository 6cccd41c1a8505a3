// The HTTP request tool's commands (`http`) and the protected values (`secrets`),
// with the request and response records.

import { call } from '../core/call';

/** One request header; a secret value is kept protected. */
export interface HttpHeader {
  name: string;
  value: string;
  secret?: boolean;
}

/** One request as the tool sends it. */
export interface HttpRequest {
  method: string;
  url: string;
  headers: HttpHeader[];
  body?: string | null;
}

/** What a sent request answered; the body waits in the file at `path`. */
export interface HttpResponse {
  status: number;
  contentType: string;
  timeMs: number;
  size: number;
  path: string;
  finalUrl: string;
}

/** Sending and cancelling HTTP requests. */
export const http = {
  send: (id: number, request: HttpRequest) => call<HttpResponse>('http_send', { id, request }),
  cancel: (id: number) => call<null>('http_cancel', { id }),
};

/** Protecting and recovering secret values for the current user account. */
export const secrets = {
  protect: (text: string) => call<string>('secret_protect', { text }),
  unprotect: (data: string) => call<string>('secret_unprotect', { data }),
};
