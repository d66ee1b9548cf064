# The DOS build: TINVEX.COM, a tiny-model .COM from the same logic sources as
# the host program, with Debian's g++, as and ld only.
#   make -f src/platform/dos/dos.mk BUILD=build   ->  build/dos/TINVEX.COM
BUILD ?= build
OUT   := $(BUILD)/dos
DOS   := src/platform/dos

CXX ?= g++
LD  ?= ld
OBJCOPY ?= objcopy
GCC_INCLUDE := $(shell $(CXX) -print-file-name=include)

# The program is the parts that src/sources.list names for it
# (dos_program): nothing else enters it, since ld drops nothing from a flat
# binary.
include src/sources.list
# source_files PATHS: the files under src/ that PATHS name (a folder ending
# in / is its .cpp and .S files).
source_files = $(foreach p,$(addprefix src/,$(1)),$(if $(filter %/,$(p)),$(wildcard $(p)*.cpp $(p)*.S),$(p)))
PROGRAM_SOURCES := $(sort $(call source_files,$(foreach part,$(dos_program),$($(part)))))
# The DOS platform's own sources, which the test tools below are built on.
DOS_SOURCES   := $(sort $(filter %.cpp,$(call source_files,$(dos))))
ASM_SOURCES   := $(sort $(filter %.S,$(PROGRAM_SOURCES)))
LOGIC_SOURCES := $(filter-out $(DOS_SOURCES),$(filter %.cpp,$(PROGRAM_SOURCES)))

# 386 code that runs in real mode; nothing the DOS C library lacks. The
# no-tree-loop-distribute-patterns flag stops GCC turning the library's own
# memcpy and memset loops into calls of themselves.
CXXFLAGS_DOS := -std=c++20 -m16 -march=i386 -mno-mmx -mno-sse -mno-sse2 -mno-80387 -Os \
    -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -fno-asynchronous-unwind-tables \
    -fno-unwind-tables -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics \
    -fno-use-cxa-atexit -mpreferred-stack-boundary=2 --param=min-pagesize=0 \
    -fno-delete-null-pointer-checks -fno-tree-loop-distribute-patterns \
    -ffunction-sections -fdata-sections \
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Werror \
    -nostdinc -isystem $(GCC_INCLUDE) -I$(DOS)/include -I$(DOS)/target -Isrc
ASFLAGS_DOS := -m16 -march=i386 -nostdinc -c
# One segment that is code, data and stack alike: the ELF's permissions mean
# nothing to DOS.
LDFLAGS_DOS := -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments \
    -T $(DOS)/tinvex.ld

# link_com COM, OBJECTS[, MORE FLAGS]: the ELF beside it, then the flat binary.
define link_com
	@echo "LD  $(1)"
	@$(LD) $(LDFLAGS_DOS) $(3) -o $(1).elf $(2)
	@$(OBJCOPY) -O binary $(1).elf $(1)
endef

OBJECTS := $(patsubst %.cpp,$(OUT)/obj/%.o,$(LOGIC_SOURCES) $(DOS_SOURCES)) \
           $(patsubst %.S,$(OUT)/obj/%.o,$(ASM_SOURCES))

.PHONY: all
all: $(OUT)/TINVEX.COM

$(OUT)/TINVEX.COM: $(OBJECTS) $(DOS)/tinvex.ld
	$(call link_com,$@,$(OBJECTS),-Map=$(OUT)/TINVEX.map)
	@echo "$@: $$(stat -c %s $@) bytes"

$(OUT)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	@echo "CXX $<"
	@$(CXX) $(CXXFLAGS_DOS) -MMD -MP -c $< -o $@

$(OUT)/obj/%.o: %.S
	@mkdir -p $(dir $@)
	@echo "AS  $<"
	@$(CXX) $(ASFLAGS_DOS) $< -o $@

# Test tools on the same DOS layer (tests/dos): SHOWCELL.COM shows a saved
# screen, LIBCHECK.COM prints the C library's answers, GUARDCHK.COM checks
# the break and critical-error handlers, FILECHK.COM the palette file's
# replacement when a rename fails, VIDMODE.COM sets and shows video modes,
# SCANCHK.COM what the plain and the fast scan leave behind. The benchmark's
# floor, READONLY.COM, only reads a file (bench/dos).
KEYBOARD_SOURCES := $(filter src/keyboard/%,$(LOGIC_SOURCES))
LAYER_OBJECTS := $(patsubst %.cpp,$(OUT)/obj/%.o,$(KEYBOARD_SOURCES) $(DOS_SOURCES)) \
                 $(patsubst %.S,$(OUT)/obj/%.o,$(ASM_SOURCES))
TOOLS := SHOWCELL:show_cells LIBCHECK:libc_check GUARDCHK:guard_check FILECHK:file_check \
         VIDMODE:video_mode

.PHONY: tools bench-tools
tools: $(foreach t,$(TOOLS),$(OUT)/$(word 1,$(subst :, ,$(t))).COM) $(OUT)/SCANCHK.COM
bench-tools: $(OUT)/READONLY.COM

# The scans with the program's logic but its run sequence and run screen.
SCAN_OBJECTS := $(filter-out $(OUT)/obj/src/driver/% $(OUT)/obj/src/screen/run_screen.o,$(OBJECTS))
$(OUT)/SCANCHK.COM: $(OUT)/obj/tests/dos/scan_check.o $(SCAN_OBJECTS) $(DOS)/tinvex.ld
	$(call link_com,$@,$(OUT)/obj/tests/dos/scan_check.o $(SCAN_OBJECTS))

$(OUT)/obj/bench/%.o: bench/%.cpp
	@mkdir -p $(dir $@)
	@echo "CXX $<"
	@$(CXX) $(CXXFLAGS_DOS) -MMD -MP -c $< -o $@

$(OUT)/READONLY.COM: $(OUT)/obj/bench/dos/read_only.o $(LAYER_OBJECTS) $(DOS)/tinvex.ld
	$(call link_com,$@,$(OUT)/obj/bench/dos/read_only.o $(LAYER_OBJECTS))

define tool_rule
$(OUT)/$(1).COM: $(OUT)/obj/tests/dos/$(2).o $(LAYER_OBJECTS) $(DOS)/tinvex.ld
	$$(call link_com,$$@,$(OUT)/obj/tests/dos/$(2).o $(LAYER_OBJECTS))
endef
$(foreach t,$(TOOLS),$(eval $(call tool_rule,$(word 1,$(subst :, ,$(t))),$(word 2,$(subst :, ,$(t))))))

-include $(OBJECTS:.o=.d) $(LAYER_OBJECTS:.o=.d) $(OUT)/obj/tests/dos/*.d $(OUT)/obj/bench/dos/*.d
