/* The layout of a static console calculator: what a plain run touches lies together.

   The kernel maps a program's file into memory in blocks of 64 KiB or more around
   every page that the program touches, and counts them all in its resident set. A
   dialogue runs a few hundred functions, spread by the usual layout over all of
   the file (the C library's start-up between the studies and the help texts), so
   that nearly every block was mapped. Here the start-up, the console run-time and
   the calculators' passes lie together at the start of the code, and their
   constants together at the end of the read-only data, next to the unwind tables
   whose start the start-up reads (before the rest they would fall into the code's
   segment). The parameter studies, the command line's help and the rest of the
   libraries keep their usual places, where a dialogue does not reach.

   The members of the system libraries are those that a pass of each calculator
   runs on Debian 12 (its C library, 2.36), from a file and in a terminal, found by
   stepping through the pass and tracing its memory reads; the string functions'
   variants are those that the processor of the machine measured selects. A member
   that another library or processor does not use keeps its usual place. Added to
   the usual layout (ld's INSERT). */

SECTIONS
{
  .text.dialogue :
  {
    *(.text.startup .text.startup.*)
    *crt1.o(.text .text.*)
    *crti.o(.text .text.*)
    *crtbegin*.o(.text .text.*)
    *libload_mode.a:*(.text .text.*)
    *libshort_circuit_mode.a:*(.text .text.*)
    *libinduced.a:*(.text .text.*)
    *libcalculator_main.a:*(.text .text.*)
    *libconsole.a:*(.text .text.*)
    *libconsole_*.a:*(.text .text.*)
    *libcli.a:*(.text .text.*)
    /* Called in every run, the rest of their libraries not. */
    *(.text._ZN3cli15LoadcalcCommand* .text._ZN3cli13SccalcCommand*)
    *(.text._ZN7studies9StudyMain* .text._ZN7studies22StandardStreamsAsBytes*)
    *libc.a:_exit.o(.text .text.*)
    *libc.a:allocrtsig.o(.text .text.*)
    *libc.a:brk.o(.text .text.*)
    *libc.a:bsd-_setjmp.o(.text .text.*)
    *libc.a:clock_gettime.o(.text .text.*)
    *libc.a:close.o(.text .text.*)
    *libc.a:ctype-info.o(.text .text.*)
    *libc.a:cxa_atexit.o(.text .text.*)
    *libc.a:dl-debug.o(.text .text.*)
    *libc.a:dl-early_allocate.o(.text .text.*)
    *libc.a:dl-find_object.o(.text .text.*)
    *libc.a:dl-load.o(.text .text.*)
    *libc.a:dl-lookup.o(.text .text.*)
    *libc.a:dl-object.o(.text .text.*)
    *libc.a:dl-origin.o(.text .text.*)
    *libc.a:dl-reloc.o(.text .text.*)
    *libc.a:dl-setup_hash.o(.text .text.*)
    *libc.a:dl-support.o(.text .text.*)
    *libc.a:dl-tls.o(.text .text.*)
    *libc.a:dl-tls_init_tp.o(.text .text.*)
    *libc.a:dl-tunables.o(.text .text.*)
    *libc.a:dup2.o(.text .text.*)
    *libc.a:elision-conf.o(.text .text.*)
    *libc.a:fcntl64.o(.text .text.*)
    *libc.a:fcntl_nocancel.o(.text .text.*)
    *libc.a:fstat64.o(.text .text.*)
    *libc.a:fstatat64.o(.text .text.*)
    *libc.a:getenv.o(.text .text.*)
    *libc.a:getpgrp.o(.text .text.*)
    *libc.a:getrandom.o(.text .text.*)
    *libc.a:getrlimit64.o(.text .text.*)
    *libc.a:init-first.o(.text .text.*)
    *libc.a:init-misc.o(.text .text.*)
    *libc.a:ioctl.o(.text .text.*)
    *libc.a:isatty.o(.text .text.*)
    *libc.a:libc-start.o(.text .text.*)
    *libc.a:libc-tls.o(.text .text.*)
    *libc.a:libc_early_init.o(.text .text.*)
    *libc.a:libc_sigaction.o(.text .text.*)
    *libc.a:lseek64.o(.text .text.*)
    *libc.a:malloc.o(.text .text.*)
    *libc.a:memchr-avx2.o(.text .text.*)
    *libc.a:memchr.o(.text .text.*)
    *libc.a:memcmp.o(.text .text.*)
    *libc.a:memcpy.o(.text .text.*)
    *libc.a:memmove-avx-unaligned-erms.o(.text .text.*)
    *libc.a:memmove.o(.text .text.*)
    *libc.a:mempcpy.o(.text .text.*)
    *libc.a:memset-avx2-unaligned-erms.o(.text .text.*)
    *libc.a:memset.o(.text .text.*)
    *libc.a:mprotect.o(.text .text.*)
    *libc.a:open64.o(.text .text.*)
    *libc.a:pipe2.o(.text .text.*)
    *libc.a:poll.o(.text .text.*)
    *libc.a:pthread_mutex_conf.o(.text .text.*)
    *libc.a:pthread_mutex_lock.o(.text .text.*)
    *libc.a:pthread_mutex_unlock.o(.text .text.*)
    *libc.a:rawmemchr.o(.text .text.*)
    *libc.a:read.o(.text .text.*)
    *libc.a:sbrk.o(.text .text.*)
    *libc.a:setjmp.o(.text .text.*)
    *libc.a:sigaction.o(.text .text.*)
    *libc.a:sigempty.o(.text .text.*)
    *libc.a:sigjmp.o(.text .text.*)
    *libc.a:signal.o(.text .text.*)
    *libc.a:stpcpy.o(.text .text.*)
    *libc.a:stpncpy.o(.text .text.*)
    *libc.a:strcasecmp_l.o(.text .text.*)
    *libc.a:strchr-avx2.o(.text .text.*)
    *libc.a:strchr.o(.text .text.*)
    *libc.a:strchrnul.o(.text .text.*)
    *libc.a:strcmp-avx2.o(.text .text.*)
    *libc.a:strcmp.o(.text .text.*)
    *libc.a:strcpy.o(.text .text.*)
    *libc.a:strcspn.o(.text .text.*)
    *libc.a:strlen-avx2.o(.text .text.*)
    *libc.a:strlen.o(.text .text.*)
    *libc.a:strncmp-avx2.o(.text .text.*)
    *libc.a:strncmp.o(.text .text.*)
    *libc.a:strnlen.o(.text .text.*)
    *libc.a:strrchr-avx2.o(.text .text.*)
    *libc.a:strrchr.o(.text .text.*)
    *libc.a:strspn.o(.text .text.*)
    *libc.a:strstr.o(.text .text.*)
    *libc.a:tcgetattr.o(.text .text.*)
    *libc.a:tcgetpgrp.o(.text .text.*)
    *libc.a:tcsetattr.o(.text .text.*)
    *libc.a:wcslen.o(.text .text.*)
    *libc.a:wcsnlen.o(.text .text.*)
    *libc.a:wmemchr.o(.text .text.*)
    *libc.a:wmemset.o(.text .text.*)
    *libc.a:write.o(.text .text.*)
    *libm*.a:e_log.o(.text .text.*)
    *libm*.a:e_pow.o(.text .text.*)
    *libm*.a:s_ceil.o(.text .text.*)
    *libm*.a:s_floor.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.text .text.*)
    *libstdc++.a:chrono.o(.text .text.*)
    *libstdc++.a:del_op.o(.text .text.*)
    *libstdc++.a:del_ops.o(.text .text.*)
    *libstdc++.a:guard.o(.text .text.*)
    *libstdc++.a:new_op.o(.text .text.*)
    *libstdc++.a:new_opv.o(.text .text.*)
  }
}
INSERT BEFORE .text;

SECTIONS
{
  .rodata.dialogue :
  {
    *libload_mode.a:*(.rodata .rodata.*)
    *libshort_circuit_mode.a:*(.rodata .rodata.*)
    *libinduced.a:*(.rodata .rodata.*)
    *libcalculator_main.a:*(.rodata .rodata.*)
    *libconsole.a:*(.rodata .rodata.*)
    *libconsole_*.a:*(.rodata .rodata.*)
    *libcli.a:*(.rodata .rodata.*)
    *(.rodata._ZN3cli15LoadcalcCommand* .rodata._ZN3cli13SccalcCommand* .rodata._ZN3cli15kProjectVersionE)
    *libc.a:C-time.o(.rodata .rodata.*)
    *libc.a:dcigettext.o(.rodata .rodata.*)
    *libc.a:dl-load.o(.rodata .rodata.*)
    *libc.a:dl-support.o(.rodata .rodata.*)
    *libc.a:dl-sysdep.o(.rodata .rodata.*)
    *libc.a:dl-tunables.o(.rodata .rodata.*)
    *libc.a:gconv_conf.o(.rodata .rodata.*)
    *libc.a:libc-start.o(.rodata .rodata.*)
    *libc.a:printf_fp.o(.rodata .rodata.*)
    *libc.a:varshift.o(.rodata .rodata.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.rodata .rodata.*)
  }
}
INSERT AFTER .rodata;
