// Scale of the live system over the net lab: 256 simulated devices of all six
// models, run by eight simulator processes on eight hosts, are discovered,
// connected and refreshed by the application's model on a ninth host. Then
// all join the session and the monitoring view streams their meters.
// Prints: the time to refresh all against the pacing floor of the busiest
// device (target: at most 1.10x), the application's CPU while the meters
// stream (target: under 10 % of one core), its memory per machine (target:
// under 2 MB), and the load average of the machine. No thresholds.
// With --window the main window is shown as the application shows it (needs
// an X display) and holds the machines in its workspace, so the cost of the
// views is in the same figures.
//   scripts/in-private-netns.sh build/bench/system/bench_scale [seconds] [--window [--screenshot FILE]]
//       [--devices N] [--threads N] [--coalescing MS] [--stacked] [--opengl] [--pairs N]
//       [--callgrind [--values N]] [--recorder [--recorder-pairs N]]
// The meters are judged against their floor: bench_floorclient reads the same
// streams from the same simulators (one thread, epoll, the application's
// connection set-up, then recv() and frame cutting only), alternating with
// the application (whose network is off meanwhile), --pairs times (4); the
// ratio printed is the median of the pairs. Values received are held to
// values sent: both counts are taken while the simulators are muted for a
// moment, so nothing is on its way. --callgrind runs the bench again under
// valgrind's callgrind, instrumented only while --values values (200 000)
// are received: the application's user-space instructions per value, and
// with --window per frame drawn meanwhile (all of its instructions).
// --recorder measures the stream with the show recorder off and on,
// alternating, --recorder-pairs times (--pairs): the CPU it adds (median of
// the pairs' differences), the database's growth per hour and the window's
// frame rate off and on. 256 devices, the machine loaded by others (load
// 6-13): CPU added +0.48 % of one core (median of 5 pairs; the recorder's
// thread 0.4 %), the database 990 KiB per machine-hour (30 bytes per row,
// samples kept by channel and time without an index beside: with a time
// index and a channel index it was 83 bytes); with --window 18.8 frames/s
// on against 19.1 off (the window's own rate at 256 machines under Xvfb).
// --threads caps the connection threads (by default one per core but one, up
// to eight); --coalescing sets how long a connections' thread lets arrivals
// gather after a read (ComClientTiming::readCoalescingMs); --stacked leaves
// the machines where the session put them as they were added (past its 40
// free places, all on one spot) instead of in rows as a show is arranged.
// The window's renderer is chosen as the application chooses it (Qt Quick's
// software renderer where OpenGL is a software rasterizer, as under Xvfb);
// --opengl keeps OpenGL whatever it is.
//
// The traffic. Refresh: per device a cancel, a subscribe and a read per
// subscription, a read per refreshable parameter and "device_handle" (the
// busiest, a Pelion, 780 requests: floor 1560 ms); every request is one frame
// out and one report frame back. Meters: the simulator moves its watched
// slots every 50 ms and sends one batch frame per device per tick holding all
// of them: 256 devices make 5120 frames/s, 2392 meters 47840 values/s.
//
// Figures, 256 devices, headless, main at b9a9c15 on the quiet machine: all
// discovered after 3.4 s; refresh 15.7 s after discovery = 10.07x the floor;
// application CPU until all refreshed 16.2 s (one core saturated), orphans
// idle 29 % of a core, meters streaming 97.8 % (that window still held the
// session's own subscription traffic, hence five seconds of settling now);
// 1085 KiB per machine. perf: the application's time is the kernel's TCP
// and poll (27 %), Qt's event machinery (18 %) and, while meters stream, 41 %
// in one place: the ordered registry's string comparisons per value
// (QMap<QString>::value in Machine::applyDeviceValue).
// Changed since: frames go straight to the socket (no buffer, no write
// notifier switched per message, no address objects per frame), and values
// find their parameter through a hash. 64 devices, niced, the machine loaded
// by others (load 11-12), same binary otherwise: CPU of the refresh 3.44 s ->
// 2.63 s (-24 %); perf samples of the application while 600 meters stream
// 515 -> 364 in 5 s (-29 %, about 6 us per value with the frames' share).
//
// Reachable here? The 256 devices make about 152 000 requests (6 devices, one
// of each model: 3576). At 1.10x that is 88 600 requests/s and as many
// answers, each a TCP segment over a veth pair whose send, bridge and receive
// paths run on the same two cores: both cores for 1.716 s leave 23 us of CPU
// per round trip for the application, the simulators and the kernel together.
// Main's application alone spent 16.2 s / 152 000 = 107 us per round trip (a
// quarter of it in the kernel), and the simulators pay about as much (6
// devices: application 137 us, simulators 154 us, fixed costs included). So
// 1.10x for 256 devices is not reachable on this 2-core machine with the
// simulators on it, even with the application's cost cut several times; 64
// devices reach 1.03x (quiet). Meters: at about 6 us per value, 47840
// values/s cost about 29 % of a core headless; under 10 % needs under 2 us
// per value, i.e. the general message path (signal chain, QVariant,
// per-value string lookup) skipped for meters: next step, with the shared
// pacing timer (one timerfd per thread instead of one per connection).
// After these changes, 256 devices headless, under the measurement lock but
// with the machine loaded by others (load 7-10, not quiet): discovered after
// 9.3 s, refresh 48.8 s after discovery = 31x the floor, application CPU
// until refreshed 13.4 s (88 us per request and answer: it was not the
// bottleneck, it waited for the CPU), simulators 18.4 s (121 us); orphans idle
// 17.6 % of a core; meters 17.9 % of a core for 20282 values/s received (the
// simulators' 50 ms ticks fell behind under the load: 47840 expected), 8.8 us
// per value; simulators 27.6 %; 1160 KiB per machine. Memory is met; the
// refresh and meter targets are not.
// With the window (same conditions, right after): discovered after 17.3 s,
// refresh 55.7 s after discovery = 36x, application CPU until refreshed
// 55.6 s (364 us per request and answer, four times headless: the views, on
// more than one thread), orphans idle in the set-up view 127 % of a core; the
// 256 machines did not all join the session within the bench's 120 s, so no
// meter figure with the window (exit 1). The
// window is the larger cost; its perf profile (bindings per value of the
// orphan panel's lamps, or rendering) is the next thing to take, with meter
// values delivered to the views once per frame.
// Quiet machine, 256 devices headless, with the changes above (main at
// fcacede): discovered after 3.1 s; refresh 8.8 s after discovery = 5.63x the
// floor (10.07x before); application CPU until refreshed 9.87 s, 64.6 us per
// request and answer (107 us before); simulators 49.7 us; orphans idle 22.6 %
// of a core (29 %); meters 63.3 % of a core (97.8 %) for 62494 values/s
// received, 10.1 us per value; 1153 KiB per machine.
// Where the window's CPU goes: perf over a whole run with the window, 128
// devices, the machine loaded by a sanitizer build (so no figures from it):
// of all samples, Mesa's software renderer threads (llvmpipe) 51 %, Qt's
// render thread 15 %, the application's main thread 21 % (QML bindings and
// JavaScript 7.5 % of the total), the simulators 12 %. Under Xvfb every
// frame is drawn by the CPU, so the window's cost here is mostly drawing: on
// a laptop's GPU it leaves the processor. Next steps for the views: fewer
// frames (meter items redrawn once per frame at most, nothing drawn for lamps
// whose look does not change), and list models that insert rows rather than
// rebuilding every delegate when one machine joins (done, below). The
// session join is timed since (limit 600 s).
// With the window, 256 devices, two fuzzers at nice 19 beside it: discovered
// after 33.3 s; refresh 23.2 s after discovery = 14.84x the floor;
// application CPU until refreshed 50.8 s (333 us per request and answer);
// orphans idle in the set-up view 97.8 % of a core. Only 242 of 256 joined
// the session within 600 s: the GUI thread was so busy that connections
// missed their heartbeats ("Paired client seems dead" 2080 times), and 14
// machines were disconnected before their overlays check, which abandons the
// addition.
// The cause was the views' machine lists: every machine that joined
// re-emitted the whole list, and the workspace and the orphan panel rebuilt
// every machine widget, so n joins built about n^2 widgets with the GUI
// thread blocked meanwhile. The session's machines and the orphans are now
// list models that insert and remove single rows. 96 devices with the
// window, same machine and conditions, before -> after: session join not
// done after 400 s (61 of 96 machines in, every connection declared dead
// once) -> all joined after 1.25 s (1.18 s of CPU), no connection lost.
// 256 devices with the window after the change (a fuzzer at nice 19 beside
// it): discovered after 2.4 s; refresh 17.4 s after discovery = 11.17x the
// floor; application CPU until refreshed 12.3 s (80 us per request and
// answer); orphans idle 80.8 % of a core; all 256 joined after 2.7 s (2.4 s
// of CPU), no connection lost; meters 82.3 % of a core for 20411 values/s
// received (the simulators fell behind the 47840 expected); 2143 KiB per
// machine (headless 1153). Drawing is most of it (see above).
// The meter figures above were taken 5 s after the monitoring view was
// chosen, but at 256 devices its paced subscriptions and reads take 12-20 s,
// so that window held their traffic too. The bench now waits until every
// connection's queue is empty, and prints the kernel's share apart: over the
// lab's veth pairs the frames' receive path and the softirq work that the
// kernel charges to whoever enables it. Quiet machine, 256 devices
// headless, same conditions, before -> after values find their parameter by
// the slot's position (no name hash): meters 31.1 % -> 26.6 % of a core for
// 89 000 values/s (3.5 -> 3.0 us per value; kernel 7.5 % -> 6.4 %, the
// application's own code 23.6 % -> 20.2 %, 2.3 us per value); refresh
// 6.54x -> 5.69x the floor; 1154 -> 1218 KiB per machine (the registry by
// position). The target of 10 % would need about 1.1 us per value with the
// kernel's part: the rest is Qt's signal chain and the cache misses of
// touching thousands of parameters' objects.
// With the window (256 devices, quiet machine): orphans idle in the set-up
// view 145.5 % of a core and meters 160 % (89 000 values/s). perf by thread
// while meters stream (128 devices): Qt's render thread 29 %, Mesa's
// llvmpipe threads 47 %, the main thread 23 %. Two causes of frames: the orphan badge's
// pulse was a running animation, which has Qt Quick draw at the display's
// full rate for as long as orphans exist; and every arriving meter value
// changed the scene on its own device's phase. Now the badge steps every
// 50 ms, and meters and limiter activity reach the views together on one
// 20 Hz clock (DisplayPacer): orphans idle 145.5 % -> 41.9 %, meters 160 %
// -> 143 % (at 64 devices 13.7 frames/s, each about 8 ms of scene-graph
// rendering and 13-16 ms of software rasterising and swapping on Xvfb);
// 2213 KiB per machine. The remaining cost with the window is the software
// renderer's per frame (after the changes, 256 devices: render thread 33 %,
// llvmpipe 34 %, main thread 33 %); on a laptop's GPU it leaves the processor.
// With the window, 256 devices, two fuzzers at nice 19 beside it: choosing
// the monitoring view builds 256 machine widgets at once and stalls the GUI
// thread past the 3 s dead-peer limit. Main before the change below declared
// every connection dead then (256 drops and reconnections; the meter phase
// received 0 values/s). Now a connection judges silence on what it could
// hear: after a stall that kept our heartbeats in, or with bytes waiting
// unread, the device gets a fresh window. No connection was lost. But the
// GUI thread's loop then turns about every 200 ms while the monitoring view
// is drawn in software, each connection sends one paced message per turn,
// and the view's subscriptions and reads had not all gone out after 120 s
// (9141 messages left on all 256 connections in one run, 68 on 17 in
// another; the bench now says so): with the window the pacing is bounded by
// the GUI thread's loop, and the meter figure (about 40 % of a core) is
// taken while those still drain. The next step is the connections on a
// thread of their own. Headless, same conditions: refresh 8.58x, all
// subscriptions out after 13.8 s, meters 25.0 % of a core for 89 016
// values/s (2.2 us per value in the application's own code), 1225 KiB per
// machine. Memory with the window, 64 devices: of 302 MiB resident, 120 MiB
// is the main heap, 64 MiB other threads' memory and mappings, 58 MiB the
// software renderer's LLVM; in heaptrack's peak heap Mesa's buffers take
// 40 MiB and Qt Quick's glyph caches about 10 MiB, much of which grows
// after the bench's base measurement and so counts towards the machines.
// The device connections now run on a thread of their own, and what each
// reports crosses to the model in one batch per event it handled (a frame
// of meters is one crossing). 256 devices, a fuzzer at nice 19 beside the
// bench. Headless: refresh 4.18x the floor (8.58x), application CPU until
// refreshed 4.87 s (31.9 us per request and answer), orphans idle 13.6 % of
// a core, all subscriptions out after 6.3 s (13.8 s), meters 26.4 % of a
// core for 89 394 values/s (the model's thread and the connections' thread
// together; 2.4 us per value in the application's own code), 1336 KiB per
// machine (1225). With the window: refresh 4.38x, all 256 joined after
// 1.6 s, the monitoring view's subscriptions and reads all out after 8.6 s
// (before: not after 120 s), no connection lost, meters 86-87 % of a core
// for 89 000 values/s, 2215 KiB per machine. perf by thread over a whole
// run with the window (40 s of meters): Mesa's llvmpipe threads 23 % of all
// samples, Qt's render thread 18 % (of which 7.6 % the software rasteriser),
// the main thread 24 % (its largest single items the model's value path and
// Qt's signal checks, about 2 % each; QML bindings spread thin), the
// connections' thread 15 % (more than half of it the kernel's TCP receive),
// the simulators 19 %. With the window, drawing in software is still the
// largest cost, and the refresh is no longer held by the GUI thread.
// With the window on the quiet machine (final code of that change, no
// fuzzer): refresh 3.16x and 4.05x, subscriptions out after 6.2 and 8.6 s,
// meters 148.6 and 150.3 % of a core (Xvfb has no vertical blank: with both
// cores free the software renderer draws more frames than beside a
// fuzzer), 2326 and 2358 KiB per machine.
// January 2027, on a 15-core machine (the figures above are from two
// cores): with the cores to spare, the refresh was held by the one
// connections' thread (4.18x; 80 % of a core there, its poll over 512
// descriptors per turn and each drain waiting behind the others' events).
// The connections are now spread over threads, 32 each and up to eight:
// 1.30x. Then requests made together cross to a connection in one call
// instead of a queued call and a wake-up each (a refresh is hundreds): the
// devices' refreshes started within 90 ms of each other instead of 390, and
// 1.17x. Then the timer wakes early only when the busy wait after it may be
// spent (the budget is now the program's, not each thread's, so eight
// threads do not spin eight times as much): CPU of the refresh 11.9 -> 9.9 s.
// Headless now: refresh 1.13-1.16x the floor; each device's own refresh,
// from its connection, 1.08x on average and 1.12-1.14x for the slowest (its
// drains run 150-200 us late on average: the wake-up under load; 25 us for
// one device without the busy wait); the 90 ms over which the model makes
// the 256 refreshes' requests is the rest (about 270 us per device to pick
// the names a refresh reads, 60 us to send them). Sixteen connections per
// thread and up to sixteen threads gave 1.12x for more CPU and dearer
// meters; a timer slack of 1 ns on those threads changed nothing measurable.
// Meters 41-44 % of a core for 89 000 values/s (kernel 15 %, connections'
// threads 25 %, model 17 %; with one thread 38 %: more threads wake more
// often for fewer frames each), 1511 KiB per machine (1147 as orphans, 364
// more in the session). Discovery: the first device is found about 1 s in,
// and the model creates the 256 machines over 600 ms (2.3 ms each, half in
// their parameters' objects), so their connections come up after that.
// With the window: from the first connection to the last refresh
// 1.15-1.53x (the machines and their widgets are created over half a second
// or more, and connect as they come); meters 212 % of a core (Qt's render
// thread 60 %, Mesa's llvmpipe on 15 threads about 90 %, model 40 %,
// connections 24 %); 2301-2352 KiB per machine, of which 1165 as orphans,
// 920 more once in the session's workspace and 240 more in the monitoring
// view.
// Then, same machine, headless unless said, each step measured twice or
// more before the next:
// - Discovery handles one datagram per turn of the model's loop (it took a
//   whole round in one turn, creating every new machine, so no device could
//   connect before the last was created): refresh 1.16x -> 1.04-1.07x after
//   the last device was found; from the first connection to the last
//   refresh still about 1.7x, as the machines are made over 700-1000 ms.
// - Parameter interfaces follow their parameter by a direct call instead of
//   a signal connection, and make no QML data of their own at birth
//   (heaptrack: the connections and QQmlData were about 40 % of a machine):
//   1511 -> 1152 KiB per machine headless, 2305 -> 1969 with the window
//   (the first time under 2048); a Pelion alone 1229 -> 760 KiB
//   (bench_machinememory). Meters 41-44 -> 37 %.
// - The connections report through one inbox that the model empties in one
//   go, instead of one queued event per frame: meters 37 -> 32 %, the
//   model's thread 16 -> 10 %; each device's refresh 1.06 -> 1.04x.
// - The connections' threads run on epoll (perf of the meters: poll() over
//   every socket and timer of a thread, on every wake-up, was 22 % of the
//   application's samples): meters 32 -> 26-30 %, the connections' threads
//   21.5 -> 16.5 %; CPU of the refresh 9.2 -> 6.9 s; refresh 1.02x.
// - An idle connection's heartbeat and silence checks no longer wake early
//   and busy-wait as a drain does (perf: 7 % of the connections' samples
//   were that spin, 256 timers a second): meters 26-30 -> 24-26 %.
// - With the window, the scene graph drew the monitoring view in 2941
//   batches a frame (QSG_RENDERER_DEBUG=render), about one per lamp: each
//   lamp's letter sat between its lamp and the next, so no two letters
//   could be drawn together. A row's letters are now laid over the row
//   after all its lamps: 1061 batches; Qt's render thread 61-65 -> 54-57 %
//   of a core, meters with the window 190-194 -> 175-177 %.
// - Parameters of the same path share one copy of it, for all machines:
//   1160 -> 1047 KiB per machine headless, 1965 -> 1855 with the window (a
//   Pelion alone 760 -> 623 KiB). Meters unchanged (measured with and
//   without, both 27-29 % on the machine busier by then).
// - Tried and not kept: a display clock without its hash (vectors sorted
//   at each tick): no difference above the noise. A single malloc arena
//   (MALLOC_ARENA_MAX=1) would save another 300 KiB per machine with the
//   window: each connections' thread's arena keeps about 10 MiB it freed
//   after the refresh.
// Then (refresh 1.02-1.03x, meters 23.1-23.8 % measured again at the start):
// - The values are counted from the dispatcher, not by a connection on each
//   streaming parameter that the bench made itself.
// - Slot paths are interned for the program's lifetime and copied without
//   reference counting: eight connections' threads and the model copied the
//   same few hundred strings for every value, each copy a write to a count
//   the other cores held (perf: 4 % of the samples in the counts' cache
//   misses). Meters 23.1-23.5 -> 20.4-22.0 %.
// - A connection's batch of reports starts with the room its last batch
//   took instead of growing by copying every message: within the noise.
// - The display clock's list was emptied to nothing at every tick and grew
//   again, its table step by step, for the 2400 meters of the next: it now
//   keeps its room. Meters 21.9-22.5 -> 18.4 % (three runs), the model's
//   thread 8.5-9.7 -> 6.3-6.9 %.
// - A machine's channel defaults come from a table the library works out
//   once per model, and the paths of its channels and presets are built
//   without QString::arg: 1.77 -> 1.47-1.59 ms per Pelion created
//   (bench_machinememory), the 256 machines made over 565-590 ms instead of
//   about 640.
// - The display clock's waiting calls are a list, and each paced parameter
//   marks itself as waiting, instead of a table looked up for every change:
//   meters 18.4 -> 16.0-17.5 %, the model's thread 4.9-6.1 %.
// - A connection reads from an unbuffered socket straight into its frame
//   buffer, one read per arrival: Qt's buffered socket asked the system how
//   much there was (FIONREAD, 5400 calls a second here) and copied it into a
//   buffer of its own first. Meters within the noise; CPU of the refresh
//   6.6-6.8 -> 6.3-6.6 s.
// - Tried and not kept: the parameters by slot in a vector held inline, and
//   the display clock without weak pointers (its targets telling it of
//   their deletion): no difference above the noise (17.4-17.9 %).
// - With the window, perf of the GUI thread: 54 % of it in Qt's QML engine,
//   two bindings per meter value (the lamp's level, then its colour from
//   the level) and a property write between them. The lamp's colour now
//   reads the meter itself: the GUI thread 26-30 -> 17-18 %, meters with
//   the window 164-172 -> 157-163 %. Of Qt's render thread (51-62 %), two
//   thirds are Mesa drawing 1061 blended batches a frame in software; the
//   meter lamps drawn without antialiasing went to the opaque batches but
//   left the count of blended ones as it was (the mute lamps and letters
//   make them), so that was not kept, nor a typed property for the meter
//   (no difference).
// - With the window, the machines past the workspace's 40 free places all
//   sat on one spot, drawn over each other, which no show looks like: the
//   bench now arranges them in rows of six once they are in the session
//   (--stacked keeps the old placement). perf of Qt's render thread then
//   put 52 % of it in the scene graph's batching (checkOverlap), run anew
//   every frame: an antialiased item is blended, and any change of a
//   blended item's vertices (a lamp's new colour) makes the renderer sort
//   every blended item of the window into batches again. The reading of
//   the last entry (Mesa's drawing) was wrong. The meter lamp is now drawn
//   opaque (no antialiasing: at 9 x 5 pixels its rounded corners look much
//   the same), so a new colour only refills the opaque batch's vertices; and a
//   machine's letters follow both of its lamp rows, one batch per machine
//   instead of two (blended batches 521 -> 265). Meters with the window
//   167 -> 99-101 %, the render thread 72 -> 14 %.
// - A parameter emits refreshed() and valueChanged() only while something
//   is connected to them (counted from connectNotify and disconnectNotify),
//   so a meter value no longer reads its object's connection lists; and
//   the dispatcher announces each batch before its messages, so the
//   machine prefetches the parameters the batch will set and their cache
//   misses overlap. Run alternately with the build before (three runs
//   each): meters 20.0-24.0 -> 17.6-18.4 %, the model's thread 7.7-10.8 ->
//   5.5-5.9 %; with the window (the lamps' change above included)
//   142-146 -> 88-90 %, the GUI thread 24-31 -> 17.5 % (after the lamps'
//   change).
// - A heartbeat's time of day kept the C library checking its time zone
//   file (a stat of /etc/localtime) for each, 4 % of the connection
//   threads' time: the offset from UTC is now kept for a minute.
// - One connection thread instead of eight (--threads 1): meters 15.7 %
//   (kernel 4.2 %: fewer wake-ups, more frames per epoll_wait) and 853 KiB
//   per machine (fewer malloc arenas), but the refresh takes 3.33x the
//   floor, one thread saturated at 82 %; two threads: 16.9 %, 1.69x.
// - Tried and not kept, with the window: the lamp's colour compared with
//   bands kept on the lamp instead of calling the style's function (GUI
//   thread 17.5-18.3 -> 14.9-17.9 %, within the noise), and the colours
//   kept as colour properties on the lamp (worse: 20.4-20.9 %).
// That stop ended at: headless, refresh 1.02-1.03x the floor after the last
// device was found, 6.5-7 s of CPU; meters 17.6-19 % of a core (the kernel
// 6.5-7.6 % of it, the connections' threads 12-13 %, the model 5.5-6 %);
// 1063-1066 KiB per machine. With the window: refresh 1.03x; meters 88-90 %
// (GUI thread 17.5 %, render thread 14.5 %, connections 11.7 %, llvmpipe on
// fifteen threads about 46 %, the full window drawn in software); 1678-1850
// KiB per machine. From the first connection to the last refresh
// 1.38-1.44x headless and about 1.5x with the window: the model makes the
// machines as they are found, about 2.2 ms each there, and the last
// connects only then.
// Then, each step run alternately with the build before it:
// - The display clock held a guard (QPointer) per post: each made and freed
//   a shared count on the lamp's object, 12 % of the model's thread. A lamp
//   now drops its waiting call from its destructor instead (also from a
//   tick under way, which a notification may delete it from), and a paced
//   lamp that no view watches posts nothing: its viewers are counted from
//   connectNotify/disconnectNotify, QML's bindings among them, as the
//   parameters count their listeners (ListenerCount). Asking the
//   connection lists instead (isSignalConnected) cost as much as the guard.
//   Meters 16.7-17.1 -> 14.4-14.9 % (the guard alone had been tried before
//   and was within the noise), the model's thread 4.9-5.0 -> 3.9-4.1 %.
// - A connections' thread woke for nearly every frame (perf stat: 4000
//   epoll_waits a second over eight threads, 2600 context switches). After
//   a turn that read from a socket, its loop now sleeps 4 ms on everything
//   but the sockets (ComClientTiming::readCoalescingMs): posted calls,
//   timers and the pacing's timer descriptors end the sleep at once, and
//   in the turn after it they run before the gathered reads, so a paced
//   send is not held behind thirty sockets' decoding (without that order
//   each device's refresh went 1.028 -> 1.046x its floor; with it 1.028x).
//   Turns 800 a second, context switches halved. --coalescing: 0 ms 15.9 %,
//   2 ms 12.2 %, 4 ms 11.8 %, 8 ms 12.6 % (one run each).
// - What a thread reads in one turn crosses to the model in one go: one
//   lock of the inbox (contended by eight threads and the model: futex
//   waits and wakes were 4 % of the connections' samples) and one wake-up
//   at most per turn. Meters 14.4-14.9 -> 12.7-13.7 %.
// - Each connection remembers where the records of its last batches found
//   their slots (ComCodec::SlotCache) and compares before it asks the slot
//   map: a device reports the same slots in the same order every tick. The
//   slot map's hash was 3 % of the connections' samples. 12.7-13.7 ->
//   11.9-12.6 %. The frames' fuzzer checks it against the plain decoder
//   with one cache kept across all its inputs (10 million, nothing found).
// - With the window, a meter lamp's colour ran its binding for every lamp
//   on every tick (about 48 000 a second, in QML's interpreter, which the
//   application uses). The lamp now follows its level in C++ (MeterBand)
//   and the binding runs only when the level enters another colour's band.
//   The GUI thread 15.6-15.9 -> 11.5-11.9 %; the window, which kept up
//   with 13.6-14.0 of the display clock's 20 frames a second, now draws
//   15.6-15.8, for about the same CPU in all (each frame costs Qt's render
//   thread about 11 ms and Mesa's software rasteriser about 33 ms over its
//   fifteen threads; with two threads (LP_NUM_THREADS=2) the rasteriser
//   took 36 % of a core instead of 49 %: drawing the window in software).
// Now, against the build at the start of these steps (alternating runs):
// headless, meters 15.5-18.2 -> 11.7-13.8 % of a core (the kernel 6.4-7.4
// -> 5.4-6.1 %, the connections' threads 11.1-12.4 -> 8.5-9.9 %, the model
// 4.4-5.9 -> 3.3-4.0 %); refresh 1.02-1.03x after the last device was
// found, each device's own 1.025-1.026x; from the first connection to the
// last refresh 1.36x; 1053-1058 KiB per machine. With the window: meters
// 86.9-87.4 -> 89.8-89.9 % (GUI thread 15.1-15.2 -> 11.3-12.1 %,
// connections 11.0-11.1 -> 8.7-9.1 %, render thread 15.2-15.9 ->
// 16.4-18.1 % and llvmpipe up with the frames: 15.5-16.1 frames/s);
// 1834 -> 1853 KiB per machine (a MeterBand per lamp).
// The meter target is not met. Of the 11.7-13.8 %, the kernel takes
// 5.4-6.1 %: each frame's receive, and the acknowledgement the kernel
// sends when the read empties the socket (tcp_cleanup_rbuf, 18 % of all
// the application's samples), whose other end (the simulator's TCP
// receive) veth runs on this thread; the connections' own code takes about
// 3.5 % (the read and the socket's notification, the decoding and the
// hand-over of each frame, a heartbeat a second), the model about 3.5 %
// (most of it the cache misses of touching the batch another core wrote
// and the parameters it sets). Under 10 % on this lab would need fewer
// frames than one per device per tick, which the devices decide.
// Next stop, each step run alternately with the build before it:
// - Discovery handled one waiting datagram per turn of the GUI thread's
//   loop and posted itself for the next: with 256 devices announcing, 570
//   wake-ups of that thread a second by itself (strace). It now handles
//   what waits within 2 ms a turn: a round of known devices in one turn, a
//   round of new ones (a machine each, about 2.2 ms) still one or two a
//   turn. Its self-posted wake-ups 572 -> 73 a second; within the noise on
//   the total.
// - Threads against meters (--threads, one run each): 2 threads 9.1 %
//   (refresh 1.32x), 3: 9.2-9.6 % (1.07x), 4: 9.1-10.1 % (1.02-1.03x), 6:
//   11.1-11.6 % (1.02x), 8: 11.4-12.9 % (1.02x). Each thread wakes for its
//   share of every simulator's tick, and every wake-up of a thread finds
//   its connections' memory cold. A thread now holds 64 connections before
//   another starts (32 before): 256 devices on four threads. Meters
//   11.4-12.3 -> 9.1-10.9 %; refresh 1.02-1.03x either way; 128 devices
//   (two threads) 1.02x, 64 devices (one) 1.03x.
// - Tried and not kept: the connections' sockets read straight from the
//   dispatcher (a reader called for the descriptor, without the socket
//   notifier's event, QAbstractSocket's notification and readyRead): perf
//   showed the chain gone (QObjectPrivate::maybeSignalConnected 2.6 -> 0.6
//   % of the connections' samples), the meters did not move (9.0-9.6 % ->
//   9.1-10.4 %): the cache misses moved to the read.
// - With the window, every machine of the session was drawn on every
//   frame, also the two thirds scrolled out of the window (8213 nodes a
//   frame), and their lamps followed every level. A machine out of sight is
//   now not drawn and its lamps follow nothing until it scrolls into view
//   (2509 nodes a frame, about 80 machines in sight): GUI thread 10.5-10.9
//   -> 6.1-6.3 %, Qt's render thread 8.6 ms a frame instead of 12.3; the
//   window now keeps up with the display clock (16.2-16.3 -> 19.8-20.0
//   frames a second), so it draws more frames for about the same CPU.
// Now, against the build at the start of this stop (alternating runs):
// headless, meters 10.9-13.2 -> 8.9-9.4 % of a core (the kernel 5.5-5.7 ->
// 4.1-4.6 %, the connections' threads 8.3-9.5 -> 6.3-6.7 %, the model
// 2.9-3.7 -> 2.4-2.9 %); refresh 1.02-1.03x the floor after the last
// device was found either way, each device's own 1.025-1.026 ->
// 1.036-1.041x (a thread serves twice as many); from the first connection
// to the last refresh 1.36-1.38 -> 1.35-1.37x; 1055-1058 -> 1035-1037 KiB
// per machine. The meter target is met headless. With the window: refresh
// 1.03-1.04 -> 1.04x; meters 92.1-93.0 -> 93.8-97.8 % at 16.2-16.3 -> 19.8-20.0
// frames a second (GUI thread 10.5-10.9 -> 6.1-6.3 %, connections 8.1-8.4 ->
// 6.7-7.1 %, Qt's render thread 20.0-20.1 -> 17.5-17.7 %, Mesa's llvmpipe
// about 65 % over fifteen threads); 1861-1877 -> 1802-1838 KiB per machine.
// With the window the meter target is not met on this machine: it has no
// GPU, and each of the 20 frames a second is drawn in software (Qt's render
// thread feeding Mesa's rasteriser: about 4.2 % of a core per frame a
// second); the application's own threads take 13 % of it. Where that
// drawing goes (experiments, one run each, not kept): without the tiled
// background Mesa's llvmpipe took about 57 % instead of 65; with the round
// mute lamps drawn square (no rounded, antialiased outline: about 80
// vertices each, a thousand lamps in sight) Qt's render thread took 7.9 %
// instead of 17.5 % (Mesa's vertex work on that thread) and the whole
// 82.4 %. So:
// - The round mute lamps are now drawn from a small texture that every lamp
//   of the same look in the window shares (DiscItem, four vertices), and
//   look as before. With the window, alternating runs (the machine busier
//   than for the figures above): meters 99.5-99.8 -> 86.2-87.6 % of a core,
//   Qt's render thread 13.5-14.2 -> 7.1-7.3 %, 1831-1842 -> 1561-1601 KiB
//   per machine (a rounded Rectangle keeps its geometry), 19.7-20.0 frames
//   a second either way.
// The next hour the same build ran slower headless: the build above and the
// one before it, alternately, 11.0-12.2 % and 11.5-12.5 % (connections'
// threads 7.5-8.7 %, model 3.4-3.7 %): the headless meter figure is at the
// target, within the machine's drift, not under it by a margin. A longer read
// coalescing is worse (--coalescing 8: 12.1-13.0 %, 16: 13.0-13.4 %). perf of
// the connections' threads: the kernel's TCP receive and transmit (the ACK
// of every segment) and the lab bridge's netfilter hooks, then decodeValue
// (1.5 % of their samples) and Qt's socket-notifier chain.
// A blank 1280x800 window of Qt Quick, one small rectangle changing colour
// 20 times a second, costs 15 % of a core under Xvfb with Mesa's llvmpipe on
// its fifteen threads (4 % with LP_NUM_THREADS=0): OpenGL in software draws
// the whole window for every frame, whatever changed, so under 10 % with the
// window could not be reached that way. Qt Quick's software renderer repaints
// only what changed. The application now picks it where OpenGL is a
// software rasterizer (ViewRenderer; the bench does the same, --opengl keeps
// OpenGL). 256 devices with the window, alternating runs, software renderer
// against OpenGL in llvmpipe: meters 17.4-20.4 vs 82.2-85.3 % of a core (GUI
// thread, drawing included, 9.9-11.9 %, connections 7.3-9.1 %), orphans
// idle in the set-up view 12.3-15.3 vs 51.6-62.8 %, refresh 1.03-1.04 vs
// 1.03-1.05x, 1488-1514 vs 1699-1832 KiB per machine, 19.6-20.0 frames a
// second either way. Its GUI thread, by perf: a third in the software
// renderer's walk of the scene graph each frame (QSGNodeVisitorEx,
// renderableNode, QRegion), the rest the model, QML bindings and the event
// loop. The channels' letters were a Text each over the mute lamps; drawn
// into the lamps' shared textures instead, the scene has a third fewer
// nodes: four alternating pairs, software renderer, GUI thread 10.8-12.2 ->
// 10.7-11.1 %, meters 19.1-21.6 -> 18.7-19.6 %; OpenGL in llvmpipe (one
// pair) 85.9 -> 78.6 %.
// With the lamp rows hidden the window draws no frame at all and its GUI
// thread takes 5.0 % (3.4 % headless): the lamps in sight are the window's
// cost. Hiding the 728 mute lamps in sight instead changed nothing
// measurable (two pairs), so the static part of the scene is cheap to walk;
// the frames' cost is in what changes. Of what changes, an output lamp's
// limiter binding ran in JavaScript for every report of its limiter, and an
// amplifier's two gain reductions move on every tick: followed in C++
// (LimiterActivity) as the meter's band is, three alternating pairs: GUI
// thread 9.9-11.9 -> 9.1-9.8 %, meters 18.7-20.4 -> 17.4-18.4 %. What is
// left on the GUI thread with the window, by perf: the software renderer
// about 28 %, the hand-over of the values and the model about 23 %, the
// display tick about 23 % (most of it Qt's signal delivery to the 861
// lamps in sight that follow a report, 17 000 a second), the scene graph's
// sync 6 %.
// How much of the headless figure is the machine's: the build that read
// 8.9-9.4 % in the quiet hour of these notes (f8c5805) and the build after the
// limiter lamps' change, run alternately seven hours later, read 11.5-12.9 %
// and 11.5-13.4 % (three pairs; steal time nil, load 0.2, so the drift is the
// host's, not this machine's other work). With the window then: 18.7-19.0 %
// (GUI thread 10.1-10.3 %, connections 8.3-8.8 %). What is left per frame and
// per value, by perf: the kernel's read and the ACK it sends (4.6-5.8 % of a
// core), the connections' code (about 3.5 %: decoding 0.5, Qt's socket
// notification, the batch's allocation), the model (about 3.5 %: the prefetch
// of the parameters a batch sets, 0.8, is the cache misses of 89 000 values a
// second). Without a view, connections and model already take 9-12 %; so with
// the window the target would leave the views about 1 % of a core for 20 frames
// a second, which Qt Quick's software renderer cannot draw in, and a GPU would
// not take the display tick off the GUI thread.
// Against the floor (January 2027, 15-core machine, load 6-7 headless and
// 10-13 with the window, other engineers building): headless the application
// 11.2-11.8 % of a core, the floor client 3.3-3.8 %, 3.33x (median of four
// pairs, 3.04-3.46); with the window 16.9-17.5 % against 2.8-3.7 %, 5.38x
// (4.71-5.98), 17.7 frames/s. 88 800-89 200 values/s for both, every count
// equal to the simulators'. Callgrind, headless: 1369-1379 instructions per
// received value (three runs); with the window 1846-1947 per value, 5.7-7.6
// M per frame beyond the headless value path (under callgrind the window
// draws 5-9 frames a second). Where the headless instructions go
// (callgrind, inclusive, 200 000 values): the model's thread 55 % (ComDispatch::takeDeliveries):
// one message() signal per value, its QMetaObject::activate 14 % of all on
// its own, System::onComMessage 21 % (of it 6.3 % a QMap look-up of the
// machine by handle for every value), Machine::handleComMessage 13 % and
// applyDeviceValue 8.7 %, the parameter's setValue from a QVariant 3.3 %;
// the connections' threads 40 % (ComClient::onReadyRead), of which the
// frames' decoding 28 %: a ComMessage with its QString and QVariant made per
// value and appended to a growing vector (append and realloc 7.7 %),
// QVariant copies and destructions 7.4 % over both threads. The floor client
// spends nearly all of its 3.3 % in the kernel, so under 2x the floor leaves
// the application about 3 % of a core beyond the kernel's 4 %: about 350
// instructions per value. The change that would get there: a connection
// hands over fixed-size value records (slot index, value word or a blob's
// place in a reused buffer) instead of ComMessages, the dispatcher gives a
// batch to its machine in one call (the machine found once per batch, not
// per value), and the machine sets each parameter from the word through its
// slot index, no QVariant on the way; the message() signal stays for the
// rest. Not made in this round.
// Then the batch path (January 2027, same machine, others building: load
// 2-14). Before, at c1d2846: headless 20.7 % of a core (kernel 8.7 %, the
// application's own code 11.9 %; connections' threads 15.1 %, model 5.5 %)
// against the floor's 3.7 %, 5.68x (5.33-6.50); with the window 30.9 %
// (20.8-33.2) against 3.3 %, 9.22x (6.53-9.93), 19.9 frames/s. Callgrind
// 1710 and 1826 instructions per value headless, 1906 with the window (14
// frames, 27.6 M each). Where they went, inclusive: the health's whole
// evaluation, texts formatted included, for every streamed gain reduction
// and clip of the amplifiers and every health reading read again unchanged
// (36 % of all), one message() signal, ComMessage, QString and QVariant per
// value (most of the rest of the model's half), the decoding into those
// (the connections' 28 %).
// - A connection hands its values over as fixed-size records (ComReports:
//   slot index and raw word, or a blob's place, in buffers that go back to
//   the connections for reuse), the dispatcher gives each run of them to
//   the model in one call (ComReceiver), and the machine applies them with
//   one look-up by slot index each, decoding there; messages stay for the
//   rest. Health evaluates only when a value changes what it judges (an
//   output's clip, protection or reduction band; a reading's value).
//   Callgrind headless 1710-1826 -> 748 per value.
// - Record headers read whole, the records' append inline, the machine's
//   table by slot keeps its map: 712.
// - The model takes its inbox at most every 8 ms (a timerfd armed by the
//   connections' threads), one heartbeat tick per connections' thread
//   instead of a timer per connection, discovery one read per datagram.
// Now: headless 17.7 % (kernel 7.7 %, own code 8.4 %) and in a quieter
// hour 19.1 % (kernel 10.7 %, own code 8.3 %) against 3.2-3.5 %: 5.49x and
// 5.39x (5.28-6.15); the model's thread 2.8-3.1 % (5.5 %). With the window
// 30.1 % against 3.6 %, 8.44x (7.99-9.29), 16.1 frames/s. Callgrind 696,
// 715 and 732 instructions per value headless; with the window 1149 and
// 1342 per value, 11.0-12.4 M per frame (21-22 frames). Every run: values
// received = values sent. Refresh 1.16-1.18x the floor (1.89x before on
// the busier machine; 1.08x in the quiet hour of the window runs).
// Not met: 2x the floor and 500 per value headless, 3x and 2.5 M per frame
// with the window. What holds the headless figure (strace of the meter
// phase): the health's polling, every health slot of every machine read
// every 2 s, 2000 reads a second and their answers, each send a
// timerfd_settime for its pacing and a veth round trip whose softirq work
// is charged to this side (the floor client sends none of them); the
// kernel's part alone is twice the floor client's whole. Per value the
// connections' code is now about 300 instructions (of them about 130 for
// each frame's notification, read and hand-over shared by its 17 values),
// the model about 250 (the parameter's setValue from a QVariant and the
// display clock's post about 100). A frame with the window, by callgrind:
// the software renderer about 2.9 M (its render list 1.4 M, painting 1.1 M,
// of which the meter lamps' rounded rectangles 1.0 M), the rounded lamps'
// node updates 1.35 M, the hover re-delivery Qt Quick makes once a frame
// while the pointer is in the window 1.1 M, the display tick 0.5 M. Tried
// and not kept: square meter lamps in software (opaque, so the software
// renderer subtracts each from what lies below: its render list 1.4 ->
// 5.5 M per frame) and the lamps from shared textures (no gain).
// Switching the network off and on again once brought 15-20 of the 256
// session machines back in conflict ("in/1/aes_trim" missing from the
// device's answers): the "unmute" after the floor client's last count was
// still in the bench's pipe to the simulators when the machines reconnected,
// so the first answers of one simulator's devices were never sent. The
// commands now go out at once, and a machine reads again what its device
// left unanswered before it compares; the bench still takes the devices'
// values for any machine that comes back in conflict, and says so.
#include <QApplication>
#include <QDir>
#include <QMap>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFont>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include "benchlab.h"
#include "comconstants.h"
#include "comclient.h"
#include "comcodec.h"
#include "comdispatch.h"
#include "machine.h"
#include "netlab.h"
#include "parameter.h"
#include "slotmap.h"
#include "slotmetatypes.h"
#include "startup.h"
#include "showrecorder.h"
#include "system.h"
#include "viewrenderer.h"
#include "windowdriver.h"
#include "workspaceview.h"

namespace {

constexpr int SimulatorCount = 8;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The part of it spent in the kernel.
double systemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory now, in KiB.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// CPU time of other processes (the simulators), from /proc; a process that
// cannot be read counts nothing.
// User and system time of a /proc "stat" file (a process's or a thread's),
// and its name; false when it cannot be read.
bool statSeconds(const QString &path, double *seconds, QString *name = nullptr)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int open = text.indexOf('('), close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (open < 0 || close < open || fields.size() <= 12)
        return false;
    *seconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
    if (name)
        *name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    return true;
}

double processSeconds(const std::vector<qint64> &pids)
{
    double total = 0;
    for (qint64 pid : pids) {
        double seconds = 0;
        if (statSeconds(QStringLiteral("/proc/%1/stat").arg(pid), &seconds))
            total += seconds;
    }
    return total;
}

// CPU time of this process's threads, summed by thread name (the model's
// thread carries the program's name).
QMap<QString, double> threadSeconds()
{
    QMap<QString, double> seconds;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        double spent = 0;
        QString name;
        if (statSeconds(tasks.filePath(tid + QStringLiteral("/stat")), &spent, &name))
            seconds[name] += spent;
    }
    return seconds;
}

// "name 1.23 s, other 0.45 s": the threads' CPU since `since`, busiest first.
QByteArray threadSummary(const QMap<QString, double> &since, double wallSeconds)
{
    QVector<QPair<double, QString>> spent;
    const QMap<QString, double> now = threadSeconds();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const double s = it.value() - since.value(it.key());
        if (s >= 0.01)
            spent.append({s, it.key()});
    }
    std::sort(spent.begin(), spent.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList parts;
    for (const auto &entry : qAsConst(spent))
        parts.append(QStringLiteral("%1 %2 %").arg(entry.second).arg(100 * entry.first / wallSeconds, 0, 'f', 1));
    return parts.join(QStringLiteral(", ")).toUtf8();
}

// Runs the event loop for `seconds` and returns the CPU share of one core.
double cpuShare(double seconds)
{
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, int(seconds * 1000));
    return (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// --callgrind: the bench runs again under callgrind with instrumentation
// off until the meters stream, then on for a fixed number of received
// values; the instructions come from callgrind's totals.
int runUnderCallgrind(int argc, char **argv)
{
    const QByteArray dir
        = QDir::tempPath().toLocal8Bit() + "/bench_scale_callgrind." + QByteArray::number(getpid());
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QByteArray out = dir + "/callgrind.out", result = dir + "/result";
    std::vector<QByteArray> args { "valgrind", "--tool=callgrind", "--instr-atstart=no",
        "--callgrind-out-file=" + out };
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    args.emplace_back("--callgrind-child");
    args.emplace_back(result);
    std::vector<char *> raw;
    for (QByteArray &a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    std::printf(
        "running under callgrind: %s\n", QByteArrayList(args.begin(), args.end()).join(' ').constData());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execvp("valgrind", raw.data());
        std::perror("valgrind");
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QFile totals(QString::fromLocal8Bit(out)), counts(QString::fromLocal8Bit(result));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !totals.open(QIODevice::ReadOnly)
        || !counts.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the run under callgrind failed (status %d); its files are in %s\n", status,
            dir.constData());
        return 1;
    }
    double instructions = 0;
    for (const QByteArray &line : totals.readAll().split('\n')) {
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            instructions = std::max(
                instructions, line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble());
    }
    const QList<QByteArray> c = counts.readAll().trimmed().split(' ');
    const double values = c.value(0).toDouble(), frames = c.value(1).toDouble(),
                 seconds = c.value(2).toDouble(), sentRate = c.value(3).toDouble();
    std::printf("callgrind: %.0f user-space instructions over %.0f received values (%.1f s, %.0f values/s "
                "received against %.0f/s sent by the simulators meanwhile): %.0f instructions per value "
                "(target at most 500)\n",
        instructions, values, seconds, values / std::max(seconds, 1e-9), sentRate,
        instructions / std::max(values, 1.0));
    if (frames > 0)
        std::printf("callgrind: %.0f frames drawn meanwhile, %.2f M instructions per frame (all of the "
                    "application's, values included: less those of a headless run's values, the frames' own; "
                    "target at most 2.5 M)\n",
            frames, instructions / frames / 1e6);
    QDir(QString::fromLocal8Bit(dir)).removeRecursively();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    double streamSeconds = 10.0;
    bool window = false;
    int deviceCount = 256;
    int threadCount = 0;
    int coalescingMs = -1;
    bool stacked = false;
    bool openGl = false;
    bool callgrind = false;
    QString callgrindResult;
    int pairs = 4;
    int recorderPairs = -1;
    qint64 callgrindValues = 200000;
    bool recorderPhase = false;
    QString screenshot;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--callgrind")
            callgrind = true;
        else if (arg == "--callgrind-child" && i + 1 < argc)
            callgrindResult = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--values" && i + 1 < argc)
            callgrindValues = std::max(1000, atoi(argv[++i]));
        else if (arg == "--pairs" && i + 1 < argc)
            pairs = std::max(1, atoi(argv[++i]));
        else if (arg == "--window")
            window = true;
        else if (arg == "--devices" && i + 1 < argc)
            deviceCount = std::max(1, atoi(argv[++i]));
        else if (arg == "--threads" && i + 1 < argc)
            threadCount = std::max(1, atoi(argv[++i]));
        else if (arg == "--stacked")
            stacked = true;
        else if (arg == "--opengl")
            openGl = true;
        else if (arg == "--recorder")
            recorderPhase = true;
        else if (arg == "--recorder-pairs" && i + 1 < argc)
            recorderPairs = std::max(1, atoi(argv[++i]));
        else if (arg == "--coalescing" && i + 1 < argc)
            coalescingMs = std::max(0, atoi(argv[++i]));
        else if (arg == "--screenshot" && i + 1 < argc)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        else
            streamSeconds = std::max(1.0, atof(argv[i]));
    }
    if (recorderPairs < 0)
        recorderPairs = pairs;
    if (callgrind && callgrindResult.isEmpty() && !RUNNING_ON_VALGRIND)
        return runUnderCallgrind(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (window) {
        // As the application runs its views.
        qputenv("QML_DISABLE_DISK_CACHE", "1");
        qputenv("QV4_FORCE_INTERPRETER", "1");
        QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("Arial"), 11));
        if (!openGl)
            ViewRenderer::chooseForThisMachine();
    } else
        app = std::make_unique<QCoreApplication>(argc, argv);
    ComMessage::registerMetaType();
    registerSlotMetaTypes();
    // Each figure as soon as it is known, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("load average at the start: %s\n", loadAverage().constData());

    // Hosts 2-9 each run one simulator with an eighth of the devices; the
    // models take turns, so every simulator holds all six.
    const QStringList models{"Pelion", "PelionF", "ArcoS", "ArcoL", "ArcoSF", "ArcoLF"};
    LabRig rig;
    if (!startBenchRig(rig, benchBlocks(deviceCount, SimulatorCount,
                                        [&](int handle) { return models.at(handle % models.size()); }),
                       1 + SimulatorCount))
        return 1;
    NetLab &lab = rig.lab();
    std::vector<qint64> simPids;
    std::vector<QProcess *> sims;
    for (int host = 2; host <= 1 + SimulatorCount; ++host) {
        if (QProcess *process = rig.hostSimulator(host)) {
            simPids.push_back(process->processId());
            sims.push_back(process);
        }
    }

    std::unique_ptr<System> system;
    const auto makeSystem = [&] {
        ComClientTiming timing;
        if (coalescingMs >= 0)
            timing.readCoalescingMs = coalescingMs;
        system = std::make_unique<System>(nullptr, timing, 100);
        ComDispatch *dispatcher = system->dispatcher();
        if (threadCount > 0)
            dispatcher->setConnectionThreads(dispatcher->connectionsPerThread(), threadCount);
    };
    std::unique_ptr<WindowDriver> ui;
    if (window) {
        Startup::registerQmlTypes();
        // The window comes up before the network starts: its own cost is not the machines'.
        makeSystem();
        system->actionSetNetworkEnabled(false);
        ui = std::make_unique<WindowDriver>(system.get());
        QString error;
        if (!ui->load(&error)) {
            std::fprintf(stderr, "no window: %s\n", qPrintable(error));
            return 1;
        }
        waitFor([] { return false; }, 1000);
        const bool software = ui->window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        std::printf("the views drawn by %s (OpenGL here: %s)\n",
                    software ? "Qt Quick's software renderer" : "OpenGL",
                    qPrintable(ViewRenderer::probeOpenGlRenderer()));
    }
    const long baseKb = residentKb();
    const double cpuStart = cpuSeconds();
    const double simStart = processSeconds(simPids);
    const QMap<QString, double> threadsStart = threadSeconds();
    QElapsedTimer clock;
    clock.start();
    if (window)
        system->actionSetNetworkEnabled(true);
    else
        makeSystem();
    const auto allRefreshed = [&] {
        if (system->orphanMap().size() + system->machineMap().size() < deviceCount)
            return false;
        for (const Machine *m : system->orphanMap()) {
            if (m->connectionStatus() != Machine::Connected || !m->isRefreshed())
                return false;
        }
        return true;
    };
    // When each device came up and when it was read completely, to tell the
    // connection's set-up from the paced refresh itself.
    struct Progress
    {
        double foundMs = -1;
        double connectedMs = -1;
        double refreshedMs = -1;
    };
    QHash<const Machine *, Progress> progress;
    QObject watcher;
    QObject::connect(system.get(), &System::orphansChanged, &watcher, [&] {
        for (Machine *m : system->orphanMap()) {
            if (progress.contains(m))
                continue;
            progress.insert(m, Progress());
            progress[m].foundMs = clock.nsecsElapsed() / 1e6;
            QObject::connect(m, &Machine::connectionStatusChanged, &watcher, [&, m] {
                if (m->connectionStatus() == Machine::Connected && progress[m].connectedMs < 0)
                    progress[m].connectedMs = clock.nsecsElapsed() / 1e6;
            });
            QObject::connect(m, &Machine::isRefreshedChanged, &watcher, [&, m] {
                if (m->isRefreshed() && progress[m].refreshedMs < 0)
                    progress[m].refreshedMs = clock.nsecsElapsed() / 1e6;
            });
        }
    });
    const bool found = waitFor([&] { return system->orphanMap().size() == deviceCount; }, 120000);
    const double foundMs = clock.nsecsElapsed() / 1e6;
    if (!found || !waitFor(allRefreshed, 300000)) {
        std::fprintf(stderr, "only %d devices found, not all refreshed\n", int(system->orphanMap().size()));
        return 1;
    }
    const double refreshedMs = clock.nsecsElapsed() / 1e6;
    const double cpuRefresh = cpuSeconds() - cpuStart;
    const double simRefresh = processSeconds(simPids) - simStart;
    const QByteArray threadsRefresh = threadSummary(threadsStart, refreshedMs / 1000);

    // The floor: each connection sends one message per drain interval, the
    // connections in parallel; the busiest device decides.
    // Per device also its own refresh against its own floor.
    int worst = 0;
    long total = 0;
    double firstConnected = 1e12, lastConnected = 0, worstOwnRatio = 0, sumOwnRatio = 0, firstFound = 1e12;
    for (const Machine *m : system->orphanMap()) {
        int messages = 2 + 2 * m->currentSubscriptions().size(); // cancel, subscribe+read, "device_handle"
        for (const QString &name : m->parameterNames())
            messages += Machine::isRefreshableParameter(name) ? 1 : 0;
        worst = std::max(worst, messages);
        total += messages;
        const Progress p = progress.value(m);
        const double ratio = (p.refreshedMs - p.connectedMs) / (messages * double(ComConstants::drainIntervalMs));
        firstConnected = std::min(firstConnected, p.connectedMs);
        firstFound = std::min(firstFound, p.foundMs);
        lastConnected = std::max(lastConnected, p.connectedMs);
        worstOwnRatio = std::max(worstOwnRatio, ratio);
        sumOwnRatio += ratio;
    }
    const double floorMs = worst * double(ComConstants::drainIntervalMs);
    std::printf("%s, devices: %d (%d simulators on %d hosts, 6 models)\n",
                window ? "main window shown" : "headless", deviceCount, int(sims.size()), int(sims.size()));
    std::printf("all discovered after %.0f ms; all connected and refreshed after %.0f ms\n", foundMs, refreshedMs);
    std::printf("pacing floor of the busiest device: %d messages, %.0f ms; refresh took %.0f ms after discovery "
                "(%.2fx the floor, target at most 1.10x)\n",
                worst, floorMs, refreshedMs - foundMs, (refreshedMs - foundMs) / floorMs);
    std::printf("first device found after %.0f ms; ", firstFound);
    std::printf("devices connected between %.0f and %.0f ms; each device's refresh from its connection: mean "
                "%.3fx, slowest %.3fx its own floor\n",
                firstConnected, lastConnected, sumOwnRatio / deviceCount, worstOwnRatio);
    std::printf("from the first connection to the last refresh: %.0f ms (%.2fx the floor)\n",
                refreshedMs - firstConnected, (refreshedMs - firstConnected) / floorMs);
    std::printf("CPU time until all refreshed: %.2f s; by thread, in %% of one core: %s\n", cpuRefresh,
                threadsRefresh.constData());
    // Every request is answered by one report: a round trip is two frames.
    std::printf("requests of the refresh: %ld in all; at 1.10x the floor that is %.0f requests/s and as many "
                "answers; the application spent %.1f us of CPU per request and its answer (all of its work, "
                "discovery and connection included)\n",
                total, total / (1.10 * floorMs / 1000), 1e6 * cpuRefresh / total);
    std::printf("the simulators spent %.2f s of CPU until all refreshed, %.1f us per request and its answer\n",
                simRefresh, 1e6 * simRefresh / total);

    std::printf("CPU, orphans idle in the set-up view: %.1f %% of one core\n", 100 * cpuShare(streamSeconds / 2));
    const long orphansKb = residentKb();

    const QList<Machine *> orphans = system->orphanMap().values();
    QElapsedTimer joinClock;
    joinClock.start();
    const double cpuJoin = cpuSeconds();
    for (Machine *m : orphans)
        system->actionAddOrphanMachineToSession(m);
    if (!waitFor([&] { return system->machineMap().size() == deviceCount; }, 600000)) {
        std::fprintf(stderr, "only %d machines joined the session\n", int(system->machineMap().size()));
        return 1;
    }
    std::printf("all joined the session after %.0f ms, %.2f s of CPU\n", joinClock.nsecsElapsed() / 1e6,
                cpuSeconds() - cpuJoin);
    if (!stacked) {
        // As an engineer arranges a show: rows of machines over a workspace
        // larger than the window. Added as they were, the machines past the
        // 40 free places would all sit on one spot, drawn over each other.
        const int columns = 6;
        int i = 0;
        for (Machine *m : system->machineMap())
            m->actionSetPosition(QPoint(20 + 210 * (i % columns), 20 + 60 * (i / columns))), ++i;
        std::printf("workspace: the machines in rows of %d\n", columns);
    } else {
        std::printf("workspace: the machines where they were added\n");
    }
    waitFor([] { return false; }, 1000);
    const long joinedKb = residentKb();
    system->actionSetWorkspaceViewId(WorkspaceView::MonitoringView);
    int meters = 0;
    for (const Machine *m : system->machineMap()) {
        for (const QString &name : m->currentSubscriptions())
            meters += name.endsWith(QLatin1String("/meter")) ? 1 : 0;
    }
    // Let the subscriptions and their reads go out, and their answers come
    // back, before measuring: the monitoring view's lists take several
    // seconds per device at the paced rate.
    QElapsedTimer subscribeClock;
    subscribeClock.start();
    if (!waitFor([&] { return system->dispatcher()->queuedMessages() == 0; }, 120000)) {
        int holding = 0;
        const int queued = system->dispatcher()->queuedMessages(&holding);
        std::printf("after 120 s %d messages still queued on %d connections\n", queued, holding);
    }
    std::printf("monitoring view's subscriptions sent after %.0f ms\n", subscribeClock.nsecsElapsed() / 1e6);
    waitFor([] { return false; }, 2000);
    std::printf("monitoring view: %d meters subscribed over %d machines\n", meters, deviceCount);
    // With the window: the frames it drew meanwhile (each a whole window
    // in software here), so that its cost can be read per frame.
    std::atomic<int> framesDrawn { 0 };
    QMetaObject::Connection frameCounter;
    if (ui)
        frameCounter = QObject::connect(ui->window(), &QQuickWindow::frameSwapped, ui->window(),
                                        [&framesDrawn] { ++framesDrawn; }, Qt::DirectConnection);

    // The simulators' own count of the values they sent ("stats"), summed.
    // Delivered before this returns: a command left in the pipe's buffer
    // (QProcess writes from the event loop) would reach a simulator only
    // once the bench next runs it, a "mute" or "unmute" late.
    const auto tellSims = [&](const char *command) {
        for (QProcess *sim : sims) {
            sim->write(QByteArray(command) + '\n');
            sim->waitForBytesWritten(5000);
        }
    };
    const auto simValues = [&]() -> quint64 {
        std::vector<int> before;
        for (QProcess *sim : sims)
            before.push_back(lab.output(sim).count("devsim: stats"));
        tellSims("stats");
        waitFor(
            [&] {
                for (size_t i = 0; i < sims.size(); ++i) {
                    if (lab.output(sims[i]).count("devsim: stats") <= before[i])
                        return false;
                }
                return true;
            },
            10000);
        quint64 total = 0;
        for (QProcess *sim : sims) {
            const QByteArray out = lab.output(sim);
            const int at = out.lastIndexOf(" values=");
            total += at < 0 ? 0 : out.mid(at + 8, out.indexOf('\n', at) - at - 8).trimmed().toULongLong();
        }
        return total;
    };
    // Both counts at a moment when nothing is on its way: the simulators
    // mute for a moment (everything sent by then has arrived and been
    // counted), then stream on. `received` reads the reader's count.
    const auto quietCounts = [&](const std::function<quint64()> &received, quint64 *sent, quint64 *got) {
        tellSims("mute");
        waitFor([] { return false; }, 300);
        *sent = simValues();
        *got = received();
        tellSims("unmute");
    };
    struct Phase
    {
        double cpu = 0, kernel = 0, wall = 0;
        quint64 sent = 0, received = 0;
        double share() const { return wall > 0 ? cpu / wall : 0; }
        double rate() const { return wall > 0 ? received / wall : 0; }
    };
    const auto appValues = [&]() -> quint64 { return system->dispatcher()->deliveredValues(); };

    if (!callgrindResult.isEmpty()) {
        // Instrumented for a fixed number of values, the window's frames counted.
        const quint64 sentStart = simValues();
        const quint64 start = appValues();
        QElapsedTimer wall;
        wall.start();
        framesDrawn = 0;
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        const bool done = waitFor([&] { return appValues() >= start + quint64(callgrindValues); }, 1800000);
        CALLGRIND_STOP_INSTRUMENTATION;
        const double seconds = wall.nsecsElapsed() / 1e9;
        const int frames = framesDrawn;
        const quint64 got = appValues() - start;
        const double sentRate = (simValues() - sentStart) / (wall.nsecsElapsed() / 1e9);
        QFile result(callgrindResult);
        if (!done || !result.open(QIODevice::WriteOnly)) {
            std::fprintf(
                stderr, "only %llu values received under callgrind\n", static_cast<unsigned long long>(got));
            return 1;
        }
        result.write(QByteArray::number(got) + ' ' + QByteArray::number(frames) + ' '
            + QByteArray::number(seconds) + ' ' + QByteArray::number(sentRate) + '\n');
        result.close();
        if (ui)
            QObject::disconnect(frameCounter);
        ui.reset();
        system.reset();
        lab.leave();
        return 0;
    }

    // The application's meters, measured as before, and the figures by thread.
    double simShare = 0;
    QByteArray threadsStreamSummary;
    double framesPerSecond = 0;
    long streamingKb = 0;
    const auto measureApp = [&](bool detailed) {
        Phase p;
        quint64 sent0 = 0, got0 = 0, sent1 = 0, got1 = 0;
        quietCounts(appValues, &sent0, &got0);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuSeconds(), kernel0 = systemSeconds(), sim0 = processSeconds(simPids);
        const QMap<QString, double> threads0 = threadSeconds();
        framesDrawn = 0;
        waitFor([] { return false; }, int(streamSeconds * 1000));
        p.cpu = cpuSeconds() - cpu0;
        p.kernel = systemSeconds() - kernel0;
        p.wall = wall.nsecsElapsed() / 1e9;
        if (detailed) {
            simShare = (processSeconds(simPids) - sim0) / p.wall;
            threadsStreamSummary = threadSummary(threads0, p.wall);
            framesPerSecond = framesDrawn / p.wall;
            streamingKb = residentKb();
        }
        quietCounts(appValues, &sent1, &got1);
        p.sent = sent1 - sent0;
        p.received = got1 - got0;
        return p;
    };
    // The floor client on the same devices, the application's network off.
    QTemporaryFile floorFile;
    if (!floorFile.open())
        return 1;
    for (const Machine *m : system->machineMap()) {
        const SlotMap &map = SlotMap::slotMapForModel(m->modelName());
        floorFile.write(QStringLiteral("device %1 %2 %3\n")
                            .arg(m->ipAddress())
                            .arg(ComConstants::devicePort)
                            .arg(m->handle())
                            .toUtf8());
        QByteArray message;
        ComCodec::appendRequest(
            &message, ComMessage(quint16(m->handle()), ComMessage::CancelSubscriptions), map);
        floorFile.write("msg " + message.toHex() + '\n');
        for (const QString &name : m->currentSubscriptions()) {
            message.clear();
            if (ComCodec::appendRequest(
                    &message, ComMessage(quint16(m->handle()), ComMessage::Subscribe, name), map))
                floorFile.write("msg " + message.toHex() + '\n');
        }
    }
    floorFile.flush();
    // Back in the session after the network was off. A machine whose device
    // reads differently from the session takes the device's values, as the
    // engineer would be asked to choose (none is expected to).
    int conflicts = 0;
    const auto allBack = [&] {
        bool back = true;
        for (Machine *m : system->machineMap()) {
            if (m->connectionStatus() == Machine::ConnectedDirty) {
                ++conflicts;
                m->actionResolveConflictLoad();
            }
            back = back && m->connectionStatus() == Machine::Connected && m->isRefreshed();
        }
        return back;
    };
    const auto measureFloor = [&](bool *ok) {
        Phase p;
        *ok = false;
        system->actionSetNetworkEnabled(false);
        waitFor(
            [&] {
                for (const Machine *m : system->machineMap()) {
                    if (m->connectionStatus() == Machine::Connected)
                        return false;
                }
                return true;
            },
            10000);
        waitFor([] { return false; }, 500);
        QProcess *floor = lab.start(1, QStringLiteral(FLOOR_PROGRAM), { floorFile.fileName() });
        const auto mark = [&](double *cpu) -> quint64 {
            const int before = lab.output(floor).count("floor: mark");
            floor->write("mark\n");
            waitFor([&] { return lab.output(floor).count("floor: mark") > before; }, 10000);
            const QByteArray out = lab.output(floor);
            const QByteArray line = out.mid(out.lastIndexOf("floor: mark"));
            const auto field = [&](const char *name) {
                const int at = line.indexOf(name);
                return at < 0 ? QByteArray() : line.mid(at + int(strlen(name))).split(' ').value(0).trimmed();
            };
            if (cpu)
                *cpu = field("cpu=").toDouble();
            return field("values=").toULongLong();
        };
        if (floor && waitFor([&] { return lab.output(floor).contains("floor: ready"); }, 30000)) {
            // As the application was given: its subscriptions' answers first.
            waitFor([] { return false; }, 2000);
            quint64 sent0 = 0, got0 = 0, sent1 = 0, got1 = 0;
            double cpu0 = 0, cpu1 = 0;
            quietCounts([&] { return mark(&cpu0); }, &sent0, &got0);
            QElapsedTimer wall;
            wall.start();
            waitFor([] { return false; }, int(streamSeconds * 1000));
            mark(&cpu1);
            p.wall = wall.nsecsElapsed() / 1e9;
            quietCounts([&] { return mark(nullptr); }, &sent1, &got1);
            p.cpu = cpu1 - cpu0;
            p.sent = sent1 - sent0;
            p.received = got1 - got0;
            *ok = floor->state() == QProcess::Running;
        }
        if (!*ok)
            std::fprintf(stderr, "the floor client failed: %s\n",
                floor ? lab.output(floor).constData() : "not started");
        if (floor) {
            floor->write("quit\n");
            floor->waitForFinished(5000);
            lab.stop(floor);
        }
        system->actionSetNetworkEnabled(true);
        if (!waitFor(allBack, 300000)
            || !waitFor([&] { return system->dispatcher()->queuedMessages() == 0; }, 120000))
            std::printf("  the application's machines were not all back and subscribed again\n");
        waitFor([] { return false; }, 2000);
        return p;
    };

    std::vector<Phase> appPhases, floorPhases;
    std::vector<double> ratios;
    bool countsMatch = true;
    for (int pair = 0; pair < pairs; ++pair) {
        const Phase a = measureApp(pair == 0);
        bool ok = false;
        const Phase f = measureFloor(&ok);
        if (!ok)
            return 1;
        appPhases.push_back(a);
        floorPhases.push_back(f);
        ratios.push_back(f.share() > 0 ? a.share() / f.share() : 0);
        countsMatch = countsMatch && a.sent == a.received && f.sent == f.received;
        std::printf(
            "pair %d: application %.1f %% of one core (kernel %.1f %%), %.0f values/s (sent %llu, received "
            "%llu); floor client %.1f %%, %.0f values/s (sent %llu, received %llu); ratio %.2f; load %s\n",
            pair + 1, 100 * a.share(), 100 * a.kernel / a.wall, a.rate(),
            static_cast<unsigned long long>(a.sent), static_cast<unsigned long long>(a.received),
            100 * f.share(), f.rate(), static_cast<unsigned long long>(f.sent),
            static_cast<unsigned long long>(f.received), ratios.back(), loadAverage().constData());
    }
    const Phase &first = appPhases.front();
    std::vector<double> appShares, floorShares;
    for (const Phase &p : appPhases)
        appShares.push_back(p.share());
    for (const Phase &p : floorPhases)
        floorShares.push_back(p.share());
    std::printf("CPU while the meters stream: %.1f %% of one core over %.0f s (median of %d); %.0f values/s "
                "received, %.1f us of CPU per value\n",
        100 * median(appShares), streamSeconds, pairs, first.rate(),
        first.rate() > 0 ? 1e6 * first.share() / first.rate() : 0.0);
    std::printf(
        "  of which in the kernel (first run): %.1f %% (the lab's TCP over veth pairs: receiving the "
        "frames, and the softirq work that the kernel charges to whoever enables it); the application's "
        "own code: %.1f %%\n",
        100 * first.kernel / first.wall, 100 * (first.cpu - first.kernel) / first.wall);
    std::printf("  by thread, in %% of one core: %s\n", threadsStreamSummary.constData());
    if (ui) {
        QObject::disconnect(frameCounter);
        std::printf("  the window drew %.1f frames/s\n", framesPerSecond);
    }
    std::printf(
        "floor client (one thread, epoll, recv() and frame cutting) on the same streams: %.1f %% of one "
        "core (median of %d), %.0f values/s\n",
        100 * median(floorShares), pairs, floorPhases.front().rate());
    std::printf("application against the floor: %.2fx (median of %d alternating pairs; target at most %s)\n",
        median(ratios), pairs, ui ? "3x with the window" : "2x headless");
    std::printf(
        "values received = values sent by the simulators, in every run: %s\n", countsMatch ? "yes" : "NO");
    if (conflicts > 0)
        std::printf(
            "  %d machines came back in conflict with the session after the network was off; they took the "
            "devices' values\n",
            conflicts);
    std::printf("the simulators meanwhile: %.1f %% of one core\n", 100 * simShare);
    if (recorderPhase) {
        // The same stream with the show recorder off and on, alternating,
        // --recorder-pairs times: one row per channel of every machine each
        // second, committed every five seconds on the recorder's thread.
        QTemporaryDir recorderDir;
        const QString dbPath = recorderDir.filePath(QStringLiteral("show-recorder.sqlite"));
        ShowRecorder recorder(system.get(), dbPath);
        int channels = 0;
        for (const Machine *m : system->machineMap())
            channels += m->inputList().size() + m->outputList().size();
        std::vector<double> added, withShares, withoutShares, framesWith, framesWithout;
        qint64 bytes = 0, rows = 0;
        QMap<QString, double> threadsRec;
        double recWallTotal = 0;
        std::atomic<int> recorderFrames { 0 };
        QMetaObject::Connection counter;
        if (ui)
            counter = QObject::connect(
                ui->window(), &QQuickWindow::frameSwapped, ui->window(),
                [&recorderFrames] { ++recorderFrames; }, Qt::DirectConnection);
        bool started = true;
        for (int pair = 0; pair < recorderPairs && started; ++pair) {
            recorderFrames = 0;
            QElapsedTimer clock;
            clock.start();
            const double without = cpuShare(streamSeconds);
            framesWithout.push_back(recorderFrames / (clock.nsecsElapsed() / 1e9));

            const qint64 bytesBefore = QFileInfo(dbPath).size();
            const qint64 rowsBefore = recorder.samplesWritten();
            if (!(started = recorder.start())) {
                std::fprintf(stderr, "the recorder did not start\n");
                break;
            }
            cpuShare(2); // the first batch after opening
            const QMap<QString, double> threads = threadSeconds();
            recorderFrames = 0;
            clock.restart();
            const double with = cpuShare(streamSeconds);
            const double wall = clock.nsecsElapsed() / 1e9;
            framesWith.push_back(recorderFrames / wall);
            if (pair == 0) {
                threadsRec = threads;
                recWallTotal = wall;
            }
            recorder.stop(); // flushes, waits and closes: the log is checkpointed into the file
            bytes += QFileInfo(dbPath).size() - bytesBefore;
            rows += recorder.samplesWritten() - rowsBefore;
            withShares.push_back(with);
            withoutShares.push_back(without);
            added.push_back(with - without);
            std::printf("recorder pair %d: off %.1f %%, on %.1f %% of one core (%+.2f %%)%s\n", pair + 1,
                100 * without, 100 * with, 100 * (with - without),
                ui ? qPrintable(QStringLiteral("; the window drew %1 frames/s off, %2 on")
                                    .arg(framesWithout.back(), 0, 'f', 1)
                                    .arg(framesWith.back(), 0, 'f', 1))
                   : "");
            if (pair == 0)
                std::printf("  by thread with the recorder on, in %% of one core: %s\n",
                    threadSummary(threadsRec, recWallTotal).constData());
        }
        if (ui)
            QObject::disconnect(counter);
        if (!added.empty()) {
            std::printf("CPU added by the recorder: %+.2f %% of one core (median of %zu alternating pairs, "
                        "off %.1f %%, on %.1f %%; target under +2 %%)\n",
                100 * median(added), added.size(), 100 * median(withoutShares), 100 * median(withShares));
            // From the bytes each row took, at the recorder's rate of one row per channel a second.
            const double perRow = rows > 0 ? double(bytes) / rows : 0.0;
            const double perHour = perRow * channels * 3600.0;
            std::printf(
                "  database growth: %.1f MiB per hour for %d machines, %d channels (%.1f bytes per row, "
                "%.1f KiB per machine-hour; target at most 1536 KiB per machine-hour)\n",
                perHour / (1024.0 * 1024.0), deviceCount, channels, perRow, perHour / 1024.0 / deviceCount);
            if (ui)
                std::printf("  the window drew %.1f frames/s with the recorder on, %.1f off (medians)\n",
                    median(framesWith), median(framesWithout));
        }
    }
    // As it was while the application first streamed them.
    const long residentEnd = streamingKb;
    std::printf("memory: %.0f KiB per machine (target under 2048), %.1f MiB resident in all, %.1f MiB peak\n",
                double(residentEnd - baseKb) / deviceCount, residentEnd / 1024.0, peakKb() / 1024.0);
    std::printf("  per machine: %.0f KiB as orphans (set-up view), %.0f KiB more once in the session, %.0f KiB more "
                "in the monitoring view with its meters streaming\n",
                double(orphansKb - baseKb) / deviceCount, double(joinedKb - orphansKb) / deviceCount,
                double(residentEnd - joinedKb) / deviceCount);
    std::printf("load average at the end: %s\n", loadAverage().constData());
    if (ui && !screenshot.isEmpty()) {
        // The window as it was measured.
        if (!ui->window()->grabWindow().save(screenshot))
            std::fprintf(stderr, "could not save the screenshot to %s\n", qPrintable(screenshot));
    }
    ui.reset();
    system.reset();
    lab.leave();
    return 0;
}
