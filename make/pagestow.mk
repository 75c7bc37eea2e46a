# pagestow.mk: generate a source of web resources with pagestow in a GNU make build.
#
# Set the variables, then include this file; include it again after setting them
# anew for each further source:
#
#   PAGESTOW_OUTPUT := web.cpp        the generated source; a path containing ".cpp"
#                                     is a complete C++ source, any other a fragment
#   PAGESTOW_DIR    := web            where the resources and include files are read
#                                     (optional: else the current directory)
#   PAGESTOW_FILES  := index.html style.css,file_servlet,FLAG_CACHE|GZIP
#   PAGESTOW_FLAGS  := -r /ui -s page_servlet -i servlets.h   further options, not -o
#   PAGESTOW        := pagestow       the program (default: pagestow on PATH)
#   PAGESTOW_BUDGET := 65536          optional: fail when the resources embed more bytes
#   PAGESTOW_MANIFEST := web.json     optional: write the manifest of the resources
#   PAGESTOW_CHECK  := yes            optional: warnings of pagestow-check fail the build
#   PAGESTOW_COMPARE := base.json     optional: the manifest of a base build to compare with
#   PAGESTOW_MAX_GROWTH := 4096       optional: fail when the resources grew more against
#                                     PAGESTOW_COMPARE, in bytes or percent (2.5%)
#   PAGESTOW_TREEMAP := web.svg       optional: draw the resources as a picture of the flash
#   PAGESTOW_MARKDOWN := web.md       optional: write the report as Markdown for a review
#   PAGESTOW_IGNORE := compacted-text:docs/**   optional: kinds of warning accepted, each
#                                     KIND or KIND:GLOB (counted as ignored, not shown)
#   PAGESTOW_CHECKER := pagestow-check  the checker (default: beside PAGESTOW when
#                                     that names a path, else on PATH)
#   include /usr/share/pagestow/pagestow.mk
#
# Or a whole folder, in place of PAGESTOW_DIR and PAGESTOW_FILES:
#
#   PAGESTOW_FOLDER := web            every file below it, as pagestow-check web embeds
#                                     them (hidden files, backups and swap files left out)
#   PAGESTOW_RULES  := web.rules      optional: its rules file (else the default rules)
#   PAGESTOW_EXCLUDE := drafts/**     optional: globs of its files to leave out
#
# pagestow-check then walks the folder, runs pagestow and writes the source in
# one step; a file added, removed or changed below the folder (or a changed
# rules file) runs it again.
#
# With PAGESTOW_BUDGET, PAGESTOW_MANIFEST, PAGESTOW_CHECK or one of the four
# above, pagestow-check runs on the new source in the same recipe (pagestow runs
# once); its warnings are shown, and a failure leaves the previous source in
# place. They apply to one output: the include clears them. A changed
# PAGESTOW_COMPARE file reruns the recipe.
#
# Every word of PAGESTOW_FILES and PAGESTOW_FLAGS reaches pagestow as it is written
# ('|' included); a word cannot hold a blank. pagestow runs again when a resource,
# an include file, the program (when PAGESTOW names it by a path) or one of these
# variables changes; the include files come from the run itself, into
# <output>.d. The source is replaced only when its bytes change, so what is
# compiled from it is left alone otherwise. A failed run shows pagestow's output
# and leaves the previous source in place.
#
# Beside the output: <output>.stamp (the rule's target), <output>.args (the
# command line of the last configuration), <output>.d and the directory
# <output>.tmp for gzip's temporary files, one per output so that parallel
# runs never share them.

ifndef PAGESTOW_OUTPUT
$(error pagestow.mk: set PAGESTOW_OUTPUT before including it)
endif
PAGESTOW ?= pagestow
# The rules below must not become the including Makefile's default goal.
__pagestow_goal := $(.DEFAULT_GOAL)

# A failed recipe leaves no half-written target behind.
.DELETE_ON_ERROR:

ifndef __pagestow_quote
__pagestow_comma := ,
# A word as one single-quoted shell word.
__pagestow_quote = '$(subst ','\'',$(1))'

# The recipe, in the context of one output's target-specific variables.
__pagestow_generate = \
	echo "Generating $(__pagestow_out) with pagestow"; \
	mkdir -p $(call __pagestow_quote,$(__pagestow_out).tmp) || exit 1; \
	$(__pagestow_command) >$(call __pagestow_quote,$(__pagestow_out).log) 2>&1; \
	status=$$?; \
	if [ $$status -ne 0 ]; then \
	  cat $(call __pagestow_quote,$(__pagestow_out).log); \
	  rm -f $(call __pagestow_quote,$(__pagestow_out).new) $(call __pagestow_quote,$(__pagestow_out).log); \
	  echo "pagestow failed ($$status) writing $(__pagestow_out)"; exit 1; \
	fi; \
	$(if $(__pagestow_check_command),$(__pagestow_check_run)) \
	$(if $(__pagestow_folder),$(__pagestow_show_log) $(__pagestow_folder_depfile), \
	  $(__pagestow_depfile) <$(call __pagestow_quote,$(__pagestow_out).log)) \
	  >$(call __pagestow_quote,$(__pagestow_out).d.new) && \
	mv -f $(call __pagestow_quote,$(__pagestow_out).d.new) $(call __pagestow_quote,$(__pagestow_out).d) && \
	if cmp -s $(call __pagestow_quote,$(__pagestow_out).new) $(call __pagestow_quote,$(__pagestow_out)); then \
	  rm -f $(call __pagestow_quote,$(__pagestow_out).new); \
	else \
	  mv -f $(call __pagestow_quote,$(__pagestow_out).new) $(call __pagestow_quote,$(__pagestow_out)); \
	fi && \
	rm -f $(call __pagestow_quote,$(__pagestow_out).log) && \
	touch $(call __pagestow_quote,$(__pagestow_out).stamp)

# pagestow-check on the new source: shown unless it says only "<n> resources, 0
# warnings"; a failure removes the new source.
__pagestow_check_run = \
	$(__pagestow_check_command) >$(call __pagestow_quote,$(__pagestow_out).check) 2>&1; \
	status=$$?; \
	if [ $$status -ne 0 ] || [ "$$(wc -l <$(call __pagestow_quote,$(__pagestow_out).check))" -ne 1 ] || \
	   ! grep -qE '^[0-9]+ resources?, 0 warnings$$' $(call __pagestow_quote,$(__pagestow_out).check); then \
	  cat $(call __pagestow_quote,$(__pagestow_out).check); \
	fi; \
	rm -f $(call __pagestow_quote,$(__pagestow_out).check); \
	if [ $$status -ne 0 ]; then \
	  rm -f $(call __pagestow_quote,$(__pagestow_out).new) $(call __pagestow_quote,$(__pagestow_out).log); \
	  echo "pagestow-check failed ($$status) for $(__pagestow_out)"; exit 1; \
	fi;

# The checker's lines after a run on a folder: shown unless they say only
# "<n> resources, 0 warnings".
__pagestow_show_log = \
	if [ "$$(wc -l <$(call __pagestow_quote,$(__pagestow_out).log))" -ne 1 ] || \
	   ! grep -qE '^[0-9]+ resources?, 0 warnings$$' $(call __pagestow_quote,$(__pagestow_out).log); then \
	  cat $(call __pagestow_quote,$(__pagestow_out).log); \
	fi;

# A path as one word of a make rule.
__pagestow_awk_word = function word(path,  out, i, c) { out = ""; \
	    for (i = 1; i <= length(path); i++) { c = substr(path, i, 1); \
	      if (c == " " || c == "\043") out = out "\134"; else if (c == "$$") out = out "$$"; \
	      out = out c } \
	    return out }

# For a folder: the stamp depends on every folder and file below it (a file
# added or removed changes its folder) but the hidden ones, and on the rules
# file; each gets an empty rule so that a removed one is no error.
__pagestow_folder_depfile = \
	{ find $(call __pagestow_quote,$(__pagestow_folder)) -name '.*' -prune -o -print && \
	  $(if $(__pagestow_rules),printf '%s\n' $(call __pagestow_quote,$(__pagestow_rules)),:); } | \
	awk -v target=$(call __pagestow_quote,$(__pagestow_out).stamp) ' \
	  $(__pagestow_awk_word) \
	  BEGIN { printf "%s:", word(target) } \
	  { files[++count] = word($$0) } \
	  END { for (i = 1; i <= count; i++) printf " \134\n  %s", files[i]; printf "\n"; \
	        for (i = 1; i <= count; i++) printf "%s:\n", files[i] }'

# Each include directive that the run carried out printed
#   "\n\rfunction '<command>' p1=<file> p2=<section>\n\r"
# before it opened <file> in the input directory: the stamp depends on every
# such file, and each gets an empty rule so that a removed one is no error.
__pagestow_depfile = awk -v target=$(call __pagestow_quote,$(__pagestow_out).stamp) \
	-v dir=$(call __pagestow_quote,$(__pagestow_dir)) ' \
	  $(__pagestow_awk_word) \
	  BEGIN { printf "%s:", word(target) } \
	  { line = $$0; \
	    while ((at = index(line, "function \047")) > 0) { \
	      line = substr(line, at + 10); \
	      if ((at = index(line, "\047 p1=")) == 0) break; \
	      line = substr(line, at + 5); \
	      if ((at = index(line, " p2=")) == 0) break; \
	      file = substr(line, 1, at - 1); line = substr(line, at); \
	      if (dir != "") file = dir "/" file; \
	      if (!(file in seen)) { seen[file] = 1; files[++count] = word(file) } } } \
	  END { for (i = 1; i <= count; i++) printf " \134\n  %s", files[i]; printf "\n"; \
	        for (i = 1; i <= count; i++) printf "%s:\n", files[i] }'
endif

# This output's values, fixed now: the next include sets the variables anew.
__pagestow_out := $(PAGESTOW_OUTPUT)
__pagestow_dir := $(PAGESTOW_DIR)
__pagestow_arguments := -v -o $(__pagestow_out).new -t $(__pagestow_out).tmp \
	$(if $(PAGESTOW_DIR),-d $(PAGESTOW_DIR)) $(PAGESTOW_FLAGS) $(PAGESTOW_FILES)
__pagestow_line := $(foreach w,$(PAGESTOW) $(__pagestow_arguments),$(call __pagestow_quote,$(w)))
PAGESTOW_CHECKER ?= $(if $(findstring /,$(PAGESTOW)),$(dir $(PAGESTOW))pagestow-check,pagestow-check)
__pagestow_check_options := $(PAGESTOW_CHECKER) --no-report $(if $(PAGESTOW_CHECK),,--warn-only) \
	$(if $(PAGESTOW_BUDGET),--budget $(PAGESTOW_BUDGET)) $(if $(PAGESTOW_MANIFEST),--manifest $(PAGESTOW_MANIFEST)) \
	$(if $(PAGESTOW_COMPARE),--compare $(PAGESTOW_COMPARE)) $(if $(PAGESTOW_MAX_GROWTH),--max-growth $(PAGESTOW_MAX_GROWTH)) \
	$(if $(PAGESTOW_TREEMAP),--treemap $(PAGESTOW_TREEMAP)) $(if $(PAGESTOW_MARKDOWN),--markdown $(PAGESTOW_MARKDOWN)) \
	$(foreach k,$(PAGESTOW_IGNORE),--ignore $(k))
__pagestow_folder := $(PAGESTOW_FOLDER)
__pagestow_rules := $(PAGESTOW_RULES)
ifdef PAGESTOW_FOLDER
# The checker walks the folder, runs pagestow on its files and writes the
# source after the check: one run.
__pagestow_line := $(foreach w,$(__pagestow_check_options) $(if $(findstring /,$(PAGESTOW)),--pagestow $(PAGESTOW)) \
	$(if $(PAGESTOW_RULES),--rules $(PAGESTOW_RULES)) $(foreach g,$(PAGESTOW_EXCLUDE),--exclude $(g)) \
	$(PAGESTOW_FOLDER) -- -o $(__pagestow_out).new $(PAGESTOW_FLAGS) $(PAGESTOW_FILES),$(call __pagestow_quote,$(w)))
__pagestow_check_line :=
else
__pagestow_check_line := $(if $(PAGESTOW_BUDGET)$(PAGESTOW_MANIFEST)$(PAGESTOW_CHECK)$(PAGESTOW_COMPARE)$(PAGESTOW_MAX_GROWTH)$(PAGESTOW_TREEMAP)$(PAGESTOW_MARKDOWN),$(foreach w, \
	$(__pagestow_check_options) --source $(__pagestow_out).new -- $(__pagestow_arguments),$(call __pagestow_quote,$(w))))
endif

# The command line is kept in <output>.args, rewritten only when it changes, so
# that a changed variable reruns the tool.
ifneq ($(shell cat $(call __pagestow_quote,$(__pagestow_out).args) 2>/dev/null),$(strip $(__pagestow_line) $(__pagestow_check_line)))
__pagestow_written := $(shell mkdir -p $(call __pagestow_quote,$(dir $(__pagestow_out))) && \
	printf '%s\n' $(call __pagestow_quote,$(strip $(__pagestow_line) $(__pagestow_check_line))) \
	>$(call __pagestow_quote,$(__pagestow_out).args))
endif

$(__pagestow_out).stamp $(__pagestow_out): __pagestow_out := $(__pagestow_out)
$(__pagestow_out).stamp $(__pagestow_out): __pagestow_dir := $(__pagestow_dir)
$(__pagestow_out).stamp $(__pagestow_out): __pagestow_command := $(__pagestow_line)
$(__pagestow_out).stamp $(__pagestow_out): __pagestow_check_command := $(__pagestow_check_line)
$(__pagestow_out).stamp $(__pagestow_out): __pagestow_folder := $(__pagestow_folder)
$(__pagestow_out).stamp $(__pagestow_out): __pagestow_rules := $(__pagestow_rules)

$(__pagestow_out).stamp: $(__pagestow_out).args \
		$(foreach f,$(PAGESTOW_FILES),$(if $(PAGESTOW_FOLDER)$(PAGESTOW_DIR),$(or $(PAGESTOW_FOLDER),$(PAGESTOW_DIR))/)$(firstword $(subst $(__pagestow_comma), ,$(f)))) \
		$(if $(findstring /,$(PAGESTOW)),$(PAGESTOW)) $(PAGESTOW_COMPARE) $(PAGESTOW_RULES)
	@$(__pagestow_generate)

# The source itself is written by the stamp's recipe; run it again when the
# source went missing.
$(__pagestow_out): $(__pagestow_out).stamp
	@[ -f $(call __pagestow_quote,$@) ] || { $(__pagestow_generate); }

-include $(__pagestow_out).d
.DEFAULT_GOAL := $(__pagestow_goal)
PAGESTOW_BUDGET :=
PAGESTOW_MANIFEST :=
PAGESTOW_CHECK :=
PAGESTOW_COMPARE :=
PAGESTOW_MAX_GROWTH :=
PAGESTOW_TREEMAP :=
PAGESTOW_MARKDOWN :=
PAGESTOW_FOLDER :=
PAGESTOW_RULES :=
PAGESTOW_EXCLUDE :=
PAGESTOW_IGNORE :=
