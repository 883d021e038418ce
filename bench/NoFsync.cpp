// A preload for bench/run.sh only: fsync and fdatasync do nothing, so that a batch shows how its
// conversions scale on the processor alone, apart from the disk's flush latency.
extern "C" int fsync(int) {
    return 0;
}
extern "C" int fdatasync(int) {
    return 0;
}
