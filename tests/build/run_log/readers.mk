# The Make snippet's reader of the progress lines on its own: prints the
# depfile it writes for the log LOG, for the output OUT read from DIR.
#   make -f readers.mk SNIPPET=<pagestow.mk> OUT=<output> DIR=<dir> LOG=<log> depfile
PAGESTOW_OUTPUT := $(OUT)
PAGESTOW_DIR := $(DIR)
PAGESTOW_FILES := index.html
include $(SNIPPET)

.PHONY: depfile
depfile:
	@$(__pagestow_depfile) <'$(LOG)'
