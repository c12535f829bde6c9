// Output of the WebAssembly program: every write to a descriptor goes to the
// host's Module.writeFd(fd, bytes), which takes the bytes exactly as written
// (no line buffering, no text decoding) and returns null when they are all
// written, or the name of the error ("ENOSPC", "EBADF", ...) that the write
// failed with. A failed write fails like a system call, with that errno, so
// the program itself reports it and sets its exit status. The module carries
// no file system and so cannot poll: a host whose output is full waits
// itself (as sixmaze-node.cjs does) rather than answer "EAGAIN", which the
// program would report as a failed write.
//
// The program name is the host's Module.thisProgram, the empty string too:
// the glue takes only a non-empty one and would otherwise put the host
// script's path in its place.
mergeInto(LibraryManager.library, {
  $keepProgramName__postset: "if (Module['thisProgram'] === '') thisProgram = '';",
  $keepProgramName: function () {},
  fd_write__deps: ['$ERRNO_CODES', '$keepProgramName'],
  fd_write__sig: 'iiiii',
  fd_write: function (fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var base = HEAPU32[(iov >> 2) + 2 * i];
      var length = HEAPU32[(iov >> 2) + 2 * i + 1];
      var error = Module['writeFd'](fd, HEAPU8.subarray(base, base + length));
      if (error) {
        HEAPU32[pnum >> 2] = written;
        return ERRNO_CODES[error] || ERRNO_CODES['EIO'];
      }
      written += length;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },
});
