#!/usr/bin/env python3
"""Checks that a static library needs no symbol of the project that the
libraries it links do not define: a use of a higher layer, or of one it does
not link, fails. With --pure, the library (one of the program's own layers,
which see the machine only through the Machine interface) must also make no
system or thread call: no file, memory-map, process, clock or thread call of
the C library, and none of the C++ library's threads, files or clocks.
Usage: check_symbols.py LIBRARY [--pure] --links DEP... --all LIB..."""
import re
import subprocess
import sys

# The C library's calls on the system, by name (with their 64-bit and
# checked twins, such as open64 and __read_chk).
SYSTEM_CALLS = {
    "open", "openat", "creat", "read", "write", "pread", "pwrite", "readv", "writev", "close",
    "lseek", "dup", "dup2", "dup3", "pipe", "pipe2", "fcntl", "ioctl", "mmap", "munmap",
    "mprotect", "madvise", "mremap", "msync", "mlock", "munlock", "brk", "sbrk", "clone",
    "clone3", "fork", "vfork", "execve", "execv", "execvp", "execl", "execlp", "posix_spawn",
    "posix_spawnp", "system", "popen", "wait", "waitpid", "kill", "raise", "signal", "sigaction",
    "getrlimit", "setrlimit", "prlimit", "sysconf", "syscall", "socket", "connect", "bind",
    "listen", "accept", "accept4", "send", "recv", "poll", "ppoll", "select", "pselect", "stat",
    "fstat", "lstat", "fstatat", "statx", "access", "faccessat", "unlink", "unlinkat", "rename",
    "mkdir", "rmdir", "opendir", "fdopendir", "readdir", "closedir", "fopen", "fdopen",
    "freopen", "fread", "fwrite", "fclose", "fgets", "fputs", "puts", "printf", "fprintf",
    "getenv", "secure_getenv", "setenv", "unsetenv", "time", "clock", "clock_gettime",
    "gettimeofday", "nanosleep", "clock_nanosleep", "usleep", "sleep", "dlopen", "dlsym",
    "getpid", "isatty", "tcgetattr", "tcsetattr",
}
SYSTEM_PREFIXES = ("pthread_", "sem_", "shm_", "epoll_", "inotify_", "timerfd_", "eventfd",
                   "sched_")
# The C++ library's threads, files and clocks, as c++filt spells them.
CXX_SYSTEM = re.compile(r"std::(thread|jthread|this_thread|filesystem|condition_variable"
                        r"|random_device|cout|cerr|clog|cin)\b|basic_[io]?fstream|basic_filebuf"
                        r"|std::chrono::_V2::(steady|system)_clock::now|__once_proxy")


def symbols(path, undefined):
    args = ["nm", "--undefined-only" if undefined else "--defined-only", path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if undefined and len(parts) == 2 and parts[0] == "U":
            names.add(parts[1])
        elif not undefined and len(parts) == 3 and parts[1] in "TDBR":
            names.add(parts[2])
    return names


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                         text=True).stdout
    return out.splitlines()


def c_name(name):
    """open64 -> open, __read_chk -> read, __open_2 -> open."""
    name = re.sub(r"^__(.*?)(_chk|_2)$", r"\1", name)
    return re.sub(r"64$", "", name)


def system_uses(names):
    names = sorted(names)
    found = set()
    for name, readable in zip(names, demangle(names)):
        if not name.startswith("_Z"):
            base = c_name(name)
            if base in SYSTEM_CALLS or base.startswith(SYSTEM_PREFIXES):
                found.add(name)
        elif CXX_SYSTEM.search(readable):
            found.add(readable)
    return sorted(found)


def main():
    argv = sys.argv[1:]
    library = argv[0]
    pure = "--pure" in argv
    links = argv[argv.index("--links") + 1:argv.index("--all")]
    everything = argv[argv.index("--all") + 1:]
    project = set().union(*(symbols(lib, False) for lib in everything))
    available = set().union(*(symbols(lib, False) for lib in [library] + links))
    needed = symbols(library, True)
    status = 0
    missing = sorted((needed & project) - available)
    if missing:
        print(f"{library} needs what it does not link:\n" + "\n".join(demangle(missing)))
        status = 1
    calls = system_uses(needed) if pure else []
    if calls:
        print(f"{library} is a program layer, and calls the system or starts threads:\n" +
              "\n".join(calls))
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
