// A preload for bench/run.sh only: every flush to disk that a conversion or a batch makes
// (fsync, fdatasync, syncfs, sync) does nothing, so that a batch shows how its conversions scale
// on the processor alone, apart from the disk's flush latency.
extern "C" int fsync(int) {
    return 0;
}
extern "C" int fdatasync(int) {
    return 0;
}
extern "C" int syncfs(int) {
    return 0;
}
extern "C" void sync() {}
