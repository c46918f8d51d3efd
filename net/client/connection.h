// Opening the connection to the work server, directly or through an HTTP/1.0 CONNECT tunnel, and
// running one conversation on it.
#pragma once

// Returns 0 when a connection attempt ran (whatever its outcome: a failed connect and a protocol error
// count as done), or kNotConnected, kNoSocket or kProxyRefused when no attempt could be made. When
// `completed` is given it tells whether the conversation ran to its "END". Runs on the upload poller's
// thread; every wait in it ends within kSocketWaitLimitMilliseconds and at once when ShuttingDown is
// set.
int ConnectAndUpload(bool* completed = nullptr);
