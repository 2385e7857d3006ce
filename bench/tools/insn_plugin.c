/* insn_plugin: a TCG plugin for qemu-user that counts the guest instructions
 * a program executes, for the benchmark's instructions per input byte on
 * other architectures. Every translated block gets an inline add of its
 * instruction count, so the count costs little and is exact: the same
 * binary on the same input gives the same figure on every run.
 *
 *   qemu-aarch64 -plugin ./insn_plugin.so,out=FILE PROGRAM ARGS...
 *
 * writes the total as one decimal line into FILE when the program exits.
 *
 * Debian's qemu (7.2) loads plugins but ships no header for them, so the
 * few entry points used here are declared below as that version's plugin
 * interface (version 1) defines them. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_info_t;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t, struct qemu_plugin_tb *);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void *);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *, enum qemu_plugin_op, void *, uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void *);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t executed;
static char out_path[4096];

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}

static void write_total(qemu_plugin_id_t id, void *unused) {
  (void)id;
  (void)unused;
  FILE *out = out_path[0] != '\0' ? fopen(out_path, "w") : NULL;
  fprintf(out != NULL ? out : stderr, "%llu\n", (unsigned long long)executed);
  if (out != NULL) fclose(out);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t *info,
                                                               int argc, char **argv) {
  (void)info;
  for (int i = 0; i < argc; ++i)
    if (strncmp(argv[i], "out=", 4) == 0) snprintf(out_path, sizeof out_path, "%s", argv[i] + 4);
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, write_total, NULL);
  return 0;
}
