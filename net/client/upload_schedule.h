// When the client talks to the work server: the packed time stamps, the last connection, the upload
// request and the poller thread that runs a connection when one is requested.
#pragma once
#include <atomic>
#include <cstdint>

// A 32-bit UTC stamp: bits 26-31 (year - 2000) mod 64, 20-25 second, 14-19 minute, 9-13 hour,
// 5-8 month, 0-4 day of the month. The work server's record files store it too.
uint32_t PackedTime();                       // now (NowSeconds, so tests can set the clock)
uint32_t PackedTimeAt(int64_t unixSeconds);  // of a given moment
constexpr uint32_t PackedDay(uint32_t packed) { return packed & 0x1F; }

// The PackedTime of the last connection that ran, and the request flag. Both are single words written
// without a lock by UploadCheck (any thread) and the poller; atomics keep that free of data races.
extern std::atomic<uint32_t> LastConnection;
extern std::atomic<int32_t> UploadRequest;

// Reads "LastConnection" (up to 8 hexadecimal digits, other characters skipped). Once at start-up.
void LoadLastConnection();
// Stamps now as the last connection and stores it as "%08x".
void SaveLastConnection();

// Sets the upload request when network mode is on ("WorkPower" >= 0) and the queue holds 2 lines or
// fewer, or the day of the month differs from the last connection's. Never clears it. Any thread;
// this is what the core's UploadCheckHook is set to.
void ClientUploadCheck();

// Starts the poller thread unless it runs. Any thread.
void StartUploadPoller();
// The poller's body: every 100 ms, a pending request runs ConnectAndUpload; once a minute the schedule
// is checked again. After a failed connection or a proxy refusal the next attempt waits
// RetryDelayMilliseconds of the number of failures in a row. Ends at its next 100 ms check once
// ShuttingDown is set, clearing PollRunning.
void UploadPoller();
// 1 s after the first failure, doubling up to 5 minutes.
int64_t RetryDelayMilliseconds(int failures);
// For shutdown, after ShuttingDown is set: waits until the poller has ended (true), at most
// `timeoutMilliseconds` (false when it still runs).
bool JoinUploadPoller(int timeoutMilliseconds);

// Start-up of the client: fills UploadCheckHook, loads the last connection, and starts the poller when
// network mode is on ("WorkPower" >= 0) and "DIALUP" is not 0.
void StartNetworkClient();
