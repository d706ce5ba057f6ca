/* Stand-in for the register-access driver: creates \\.\LM78 and answers read requests
 * with a scripted status byte instead of touching real ports. Written against the WDM
 * interface that Wine's ntoskrnl provides; it calls nothing of a C run-time. */
#include <ddk/wdm.h>

#include "fault_draw.h"
#include "lm78_sim_control.h"
#include "status.h"

/* Serves control requests on one device from statics that every client process shares. DriverEntry
   creates the device and installs the dispatch routines; DispatchControl then picks a handler by
   request code, and each path ends in Complete. Reads are numbered from the last Configure, and
   that number decides both the scripted failures and the drawn faults, while wake requests raise
   the count that switches the answer from statusBefore to statusAfter. Configure also turns the
   fault mode off, so a client that wants both must send its configuration first and its faults
   second. */
static PDEVICE_OBJECT simDevice;
static UNICODE_STRING deviceName;
static UNICODE_STRING linkName;

/* Requests may come from several client processes at once. */
static volatile uint32_t statusBefore = 0x40;
static volatile uint32_t statusAfter = 0x40;
/* With no wakes needed and no failStatus, an unconfigured driver answers 0x40, the ready bit set,
   from the first read. */
static volatile uint32_t wakesNeeded = 0;
static volatile uint32_t failStatus = 0;
static volatile uint32_t failCount = 0;
static volatile uint32_t readRequests;
static volatile uint32_t lastInput;
static volatile uint32_t lastInputSize;
static volatile uint32_t wakesSeen;
static volatile uint32_t opens;
static volatile uint32_t closes;
/* The fault mode (Lm78SimFaults) and what it made. */
static volatile uint32_t faultSeedLow, faultSeedHigh;
static volatile uint32_t refusedRate, busyRate, busyReadsMost;
/* Reads still to be answered busy in the current run, not counting the one that started it. */
static volatile uint32_t busyLeft;
static volatile uint32_t refusedMade, busyMade;

/* Volatile alone gives neither atomicity nor ordering between processors, so shared values go
   through these two or the atomic builtins. */
static uint32_t Load(volatile uint32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
static void Store(volatile uint32_t* value, uint32_t v) { __atomic_store_n(value, v, __ATOMIC_SEQ_CST); }

/* `information` is the number of bytes that the I/O manager copies back to the caller. The status
   is returned from the parameter because the IRP may be gone once IoCompleteRequest has been
   called. */
static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static NTSTATUS NTAPI DispatchOpen(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  __atomic_add_fetch(&opens, 1, __ATOMIC_SEQ_CST);
  return Complete(irp, STATUS_SUCCESS, 0);
}

/* Sent when the last handle of an open is closed. */
static NTSTATUS NTAPI DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  __atomic_add_fetch(&closes, 1, __ATOMIC_SEQ_CST);
  return Complete(irp, STATUS_SUCCESS, 0);
}

/* What read number `request` meets in the fault mode. */
enum { kNoFault, kRefused, kBusy };
/* A running busy spell is used up before anything new is drawn. Otherwise one draw on a
   per-million scale is split into adjacent bands: with refused 100000 and busy 200000, a draw of
   50000 is refused, 250000 is busy and 300000 has no fault. */
static int DrawReadFault(uint32_t request) {
  if (Load(&busyLeft) > 0) {
    __atomic_sub_fetch(&busyLeft, 1, __ATOMIC_SEQ_CST);
    return kBusy;
  }
  const uint32_t refused = Load(&refusedRate), busy = Load(&busyRate);
  if (refused == 0 && busy == 0) return kNoFault;
  const uint64_t seed = ((uint64_t)Load(&faultSeedHigh) << 32) | Load(&faultSeedLow);
  const uint64_t draw = SimDraw(seed, 0, request);
  const uint32_t at = SimDrawPerMillion(draw);
  if (at < refused) {
    __atomic_add_fetch(&refusedMade, 1, __ATOMIC_SEQ_CST);
    return kRefused;
  }
  /* The subtraction cannot wrap, since a draw below `refused` has already returned. */
  if (at - refused < busy) {
    const uint32_t most = Load(&busyReadsMost);
    /* With `most` 3 the pick is 0 to 2 further reads, so the spell lasts 1 to 3 reads; busyMade
       counts it once, however long it is. */
    Store(&busyLeft, most > 1 ? SimDrawPick(draw, most) : 0);  /* this read is the first */
    __atomic_add_fetch(&busyMade, 1, __ATOMIC_SEQ_CST);
    return kBusy;
  }
  return kNoFault;
}

/* Even a malformed read takes a number and has its size recorded, so it shifts the scripted
   failures and draws of later reads. */
static NTSTATUS ReadByte(PIRP irp, UCHAR* buffer, ULONG inSize, ULONG outSize) {
  const uint32_t request = __atomic_add_fetch(&readRequests, 1, __ATOMIC_SEQ_CST);
  Store(&lastInputSize, inSize);
  /* Input and output share this buffer, so the input byte must be saved before the status
     overwrites it. */
  if (inSize >= 1) Store(&lastInput, buffer[0]);
  if (inSize < 1 || outSize < 1) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  /* The model's answer (status.h), the one that the simulator flavour gives as well. */
  const Lm78SimConfig config = {Load(&statusBefore), Load(&statusAfter), Load(&wakesNeeded),
                                Load(&failStatus), Load(&failCount)};
  uint8_t status = 0;
  const uint32_t failure = SimStatusRead(&config, request, Load(&wakesSeen), &status);
  /* A scripted failure returns before the fault draw, so it neither shortens a busy spell nor
     counts as a made fault. */
  if (failure != 0) return Complete(irp, (NTSTATUS)failure, 0);
  const int fault = DrawReadFault(request);
  if (fault == kRefused) return Complete(irp, STATUS_DEVICE_NOT_READY, 0);
  buffer[0] = (UCHAR)status;
  if (fault == kBusy) buffer[0] &= (UCHAR)~0x40u; /* the ready bit */
  return Complete(irp, STATUS_SUCCESS, 1);
}

/* Leaves readRequests alone: the draws go on from the current read number, and repeating a
   sequence takes a Configure first. */
static NTSTATUS SetFaults(PIRP irp, const UCHAR* buffer, ULONG inSize) {
  if (inSize < sizeof(Lm78SimFaults)) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  const Lm78SimFaults* faults = (const Lm78SimFaults*)buffer;
  Store(&faultSeedLow, faults->seedLow);
  Store(&faultSeedHigh, faults->seedHigh);
  Store(&refusedRate, faults->refusedPerMillion);
  Store(&busyRate, faults->busyPerMillion);
  Store(&busyReadsMost, faults->busyReadsMost);
  Store(&busyLeft, 0);
  Store(&refusedMade, 0);
  Store(&busyMade, 0);
  return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS TakeFaults(PIRP irp, UCHAR* buffer, ULONG outSize) {
  if (outSize < sizeof(Lm78SimFaultsMade)) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  Lm78SimFaultsMade* made = (Lm78SimFaultsMade*)buffer;
  /* Reading and clearing in one step means that a fault made meanwhile is counted either in this
     answer or in the next, never lost. */
  made->refused = __atomic_exchange_n(&refusedMade, 0, __ATOMIC_SEQ_CST);
  made->busy = __atomic_exchange_n(&busyMade, 0, __ATOMIC_SEQ_CST);
  return Complete(irp, STATUS_SUCCESS, sizeof(Lm78SimFaultsMade));
}

static NTSTATUS Configure(PIRP irp, const UCHAR* buffer, ULONG inSize) {
  if (inSize < sizeof(Lm78SimConfig)) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  const Lm78SimConfig* config = (const Lm78SimConfig*)buffer;
  Store(&statusBefore, config->statusBefore);
  Store(&statusAfter, config->statusAfter);
  Store(&wakesNeeded, config->wakesNeeded);
  Store(&failStatus, config->failStatus);
  Store(&failCount, config->failCount);
  Store(&readRequests, 0);
  Store(&lastInput, 0);
  Store(&lastInputSize, 0);
  /* Wakes are counted afresh, so with wakesNeeded above 0 the driver goes back to answering
     statusBefore. */
  Store(&wakesSeen, 0);
  /* A configured driver makes no faults until it is told to again. */
  Store(&refusedRate, 0);
  Store(&busyRate, 0);
  Store(&busyLeft, 0);
  return Complete(irp, STATUS_SUCCESS, 0);
}

/* Each counter is loaded on its own, so under concurrent requests the set is not one consistent
   snapshot. */
static NTSTATUS Query(PIRP irp, UCHAR* buffer, ULONG outSize) {
  if (outSize < sizeof(Lm78SimCounters)) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  Lm78SimCounters* counters = (Lm78SimCounters*)buffer;
  counters->readRequests = Load(&readRequests);
  counters->lastInput = Load(&lastInput);
  counters->lastInputSize = Load(&lastInputSize);
  counters->wakesSeen = Load(&wakesSeen);
  counters->opens = Load(&opens);
  counters->closes = Load(&closes);
  return Complete(irp, STATUS_SUCCESS, sizeof(Lm78SimCounters));
}

static NTSTATUS NTAPI DispatchControl(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  const ULONG inSize = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG outSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
  /* These codes use buffered transfer: one system buffer holds the input and then receives the
     output. Handlers check the sizes before touching it, as it may be null when both are zero. */
  UCHAR* buffer = (UCHAR*)irp->AssociatedIrp.SystemBuffer;
  switch (code) {
    case LM78SIM_IOCTL_READ_BYTE:
      return ReadByte(irp, buffer, inSize, outSize);
    case LM78SIM_IOCTL_CONFIGURE:
      return Configure(irp, buffer, inSize);
    case LM78SIM_IOCTL_WAKE_SEEN:
      __atomic_add_fetch(&wakesSeen, 1, __ATOMIC_SEQ_CST);
      return Complete(irp, STATUS_SUCCESS, 0);
    case LM78SIM_IOCTL_QUERY:
      return Query(irp, buffer, outSize);
    case LM78SIM_IOCTL_FAULTS:
      return SetFaults(irp, buffer, inSize);
    case LM78SIM_IOCTL_TAKE_FAULTS:
      return TakeFaults(irp, buffer, outSize);
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static VOID NTAPI Unload(PDRIVER_OBJECT driver) {
  (void)driver;
  /* The link goes first, so that its name no longer leads to a device being deleted. */
  IoDeleteSymbolicLink(&linkName);
  IoDeleteDevice(simDevice);
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  (void)registryPath;
  /* RtlInitUnicodeString only points at the literal and copies nothing; linkName is static because
     Unload needs it again. */
  RtlInitUnicodeString(&deviceName, L"\\Device\\LM78");
  RtlInitUnicodeString(&linkName, L"\\DosDevices\\LM78");
  /* The FALSE makes the device non-exclusive, so several handles may be open at once. No device
     extension is asked for, as the state is in the statics. */
  NTSTATUS status =
      IoCreateDevice(driver, 0, &deviceName, FILE_DEVICE_UNKNOWN, 0, FALSE, &simDevice);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&linkName, &deviceName);
  if (!NT_SUCCESS(status)) {
    /* Unload is not called for a driver whose DriverEntry fails, so the device must be deleted
       here. */
    IoDeleteDevice(simDevice);
    return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchOpen;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
