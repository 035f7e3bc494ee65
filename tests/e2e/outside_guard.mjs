// Watches the native side's network calls: the loopback host runs under
// strace, which writes every connect, sendto and sendmsg of the process and
// its threads and children to a file; `outsideAttempts` reads that file back
// and names every call that went to a name server or left this machine.
// A lookup through glibc's resolver shows as its query to the name server
// (port 53), whichever address that server has; a lookup served from
// /etc/hosts sends nothing and is not one.
import { spawnSync } from 'node:child_process';

// The strace options in front of the traced command: threads and children
// followed, only the calls that name a peer, stopped through a seccomp
// filter so the other calls run at full speed, and no signal lines.
export function traceArguments(file) {
  return ['-f', '-qq', '-s', '512', '--seccomp-bpf', '-e', 'trace=connect,sendto,sendmsg,sendmmsg', '-e', 'signal=none', '-o', file];
}

// Whether strace can trace here (it is one of the bootstrap's packages; a
// container without ptrace lets the check fail with the reason).
export function traceAvailable() {
  const probe = spawnSync('strace', ['-qq', '-e', 'trace=none', 'true'], { encoding: 'utf8' });
  return probe.status === 0 ? '' : probe.error?.message ?? probe.stderr.trim();
}

const loopbackV4 = (address) => /^127\./.test(address);
const loopbackV6 = (address) => address === '::1' || /^::ffff:127\./i.test(address);

// The peers a line of strace's output names: {family, address, port}.
function peersOf(line) {
  const peers = [];
  for (const m of line.matchAll(/sa_family=AF_INET, sin_port=htons\((\d+)\), sin_addr=inet_addr\("([^"]+)"\)/g)) {
    peers.push({ family: 'inet', port: Number(m[1]), address: m[2] });
  }
  for (const m of line.matchAll(/sa_family=AF_INET6, sin6_port=htons\((\d+)\),.*?inet_pton\(AF_INET6, "([^"]+)"/g)) {
    peers.push({ family: 'inet6', port: Number(m[1]), address: m[2] });
  }
  return peers;
}

// The bytes of a string as strace prints it ("\\x12", "\\n", "\\0", plain
// characters).
function unescape(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '\\') {
      bytes.push(text.charCodeAt(i) & 0xff);
      continue;
    }
    const next = text[++i];
    if (next === 'x') {
      bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else if (/[0-7]/.test(next)) {
      const digits = text.slice(i).match(/^[0-7]{1,3}/)[0];
      bytes.push(parseInt(digits, 8));
      i += digits.length - 1;
    } else {
      bytes.push({ n: 10, t: 9, r: 13, v: 11, f: 12 }[next] ?? next.charCodeAt(0));
    }
  }
  return bytes;
}

// The name a DNS query asks for (its first question), or '' when the bytes
// are no query.
export function queriedName(bytes) {
  const labels = [];
  let at = 12;
  while (at < bytes.length && bytes[at] !== 0 && labels.length < 64) {
    const size = bytes[at];
    if (size > 63 || at + 1 + size > bytes.length) return '';
    labels.push(String.fromCharCode(...bytes.slice(at + 1, at + 1 + size)));
    at += 1 + size;
  }
  return labels.join('.');
}

// The name the first query sent on a socket asks for: `lines` after the
// connect, the same process's first send on the same descriptor.
function nameSentOn(lines, from, pid, fd) {
  const send = new RegExp(`^${pid}\\s+(?:sendto|sendmsg|sendmmsg)\\(${fd}, .*?"((?:[^"\\\\]|\\\\.)*)"`);
  for (let i = from; i < lines.length && i < from + 200; i++) {
    const m = lines[i].match(send);
    if (m) return queriedName(unescape(m[1]));
  }
  return '';
}

// Every traced call that was a name lookup or went off this machine, as
// "<address>:<port> (<why>)" with the call's line; a lookup names what it
// asked for where the query was traced.
export function outsideAttempts(text) {
  const found = [];
  const lines = text.split('\n');
  lines.forEach((line, index) => {
    for (const peer of peersOf(line)) {
      const loopback = peer.family === 'inet' ? loopbackV4(peer.address) : loopbackV6(peer.address);
      let why = peer.port === 53 ? 'name lookup' : loopback ? '' : 'outside connection';
      if (!why) continue;
      const call = line.match(/^(\d+)\s+(?:connect|sendto|sendmsg)\((\d+),/);
      const name = peer.port === 53 && call ? nameSentOn(lines, index, call[1], call[2]) : '';
      if (name) why += ` of ${name}`;
      found.push(`${peer.address}:${peer.port} (${why}): ${line.trim()}`);
    }
  });
  return found;
}

// Chromium's side: every request the pages and their frames make, by URL;
// `outsideUrls` names those for another host than this machine's.
export function outsideUrls(urls) {
  return urls.filter((url) => {
    let parsed;
    try {
      parsed = new URL(url);
    } catch {
      return true;
    }
    if (['data:', 'blob:', 'about:', 'chrome-error:'].includes(parsed.protocol)) return false;
    return !['localhost', '[::1]'].includes(parsed.hostname) && !/^127\.\d+\.\d+\.\d+$/.test(parsed.hostname);
  });
}
