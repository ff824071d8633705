#pragma once
// The threads that windows hand their small file work to (sizes and dates
// of a few files, metadata for one file, free space, saving an export, the
// estimate's walk), never Qt's global pool, which Qt's own painting waits
// on: a folder on a network volume that stopped answering then holds up
// only other file work, never the window. The pool is never torn down, so
// quitting never waits for a call that does not return. Any thread.

class QThreadPool;

QThreadPool &fileWorkPool();
