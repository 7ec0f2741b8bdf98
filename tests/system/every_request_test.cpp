/*
** Each of the 22 table requests through the node program, as the traffic
** application sends them after CONVERT: one row per request with its words,
** the response line the program prints and what the request left in the
** database, plus a few requests the service refuses for bad input, which
** leave the database as it was. The rows go out in a few node runs (one
** CONVERT each, the requests after it in row order), each on a database made
** by make_node_database with three rows per family.
**
** Where a request reads or converts a chain that CONVERT carries past a
** version only requests write (sectors, antenna branches, devices, aux plug-in
** units), and where a run needs rows the generator does not write (a digital
** cable, sets in the device-set index range, a climate table still to be
** created), the run seeds those tables itself before the node starts,
** dropping whatever versions of the chain the generator wrote, so that the
** rows do not depend on where the generator starts a chain.
**
** The same runs followed by FINISH show which rows outlive it: those in the
** newest version of their chain, and those the README says FINISH drops. A
** run whose requests leave rows in a version that no newer one follows (the
** sectors, which only the requests carry from version 2 on) has FINISH drop
** nothing at all.
**
** FRO ids of the generator's rows are ((kind + 1) << 16) + index + 1: sectors
** 65537-65539, antenna branches 262145-262147, baseband pools 393217-393219,
** external TMAs 1048577-1048579, aux plug-in units 1114113-1114115, device
** groups 1179649-1179651, RF cables 1376257-1376259 and antenna feeder cables
** 1441793-1441795. Device sets 0x10000000 + (index << 16) are 268435456
** (index 0), 268500992 (1), 268566528 (2) and 268632064 (3); devices of set
** index i start at 0x18000001 + (i << 16): 402653185, 402718721, 402784257.
*/
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <set>

#include "aux_piu_tables.h"
#include "baseband_pool_tables.h"
#include "cable_tables.h"
#include "device_management_tables.h"
#include "device_tables.h"
#include "group_tables.h"
#include "node_database_generator.h"
#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* What a request left in the database: a query and its rows, each row's
** cells joined by '|', one line per row (NULL as "NULL"). A table in
** braces stands for the newest version of its chain, which the creation
** requests write into: {ChcRrhBbpData_4} is ChcRrhBbpData_4 until a step
** carries the pool table further. Queries of a newest version name their
** columns, so that a column a new step appends is not among them. */
struct Effect {
  std::string query;
  std::string rows;
};

struct RequestRow {
  std::vector<std::string> request; /* the name, then the words after the signal number */
  std::string response;             /* the words the program prints after the response's name */
  Effect effect;
};

/* One node run: the statements that seed its database, then CONVERT and its
** requests in row order. */
struct NodeRun {
  const char *name;
  const char *file; /* the stem of its database and trace files */
  std::vector<std::string> seed;
  std::vector<RequestRow> rows;
  int status; /* 1 when a row is refused */
  /* The first table whose rows no newer version holds after the requests:
  ** FINISH drops nothing and names it. Null: FINISH goes through. */
  const char *keptByFinish = nullptr;
  /* The versions that hold those rows: without them FINISH goes through. */
  std::vector<std::string> givenUp = {};
};

std::vector<std::string> drop_tables(std::initializer_list<const char *> names) {
  std::vector<std::string> statements;
  for (const char *name : names) statements.push_back(std::string("drop table if exists ") + name);
  return statements;
}

template <class... Lists>
std::vector<std::string> joined(const Lists &...lists) {
  std::vector<std::string> all;
  (all.insert(all.end(), lists.begin(), lists.end()), ...);
  return all;
}

/* ---- sectors, antenna branches, sector antennas and cables ---- */

const std::vector<std::string> kSectorSeed = joined(
    drop_tables({"EcNprSectorData_1", "EcNprSectorData_2", "EcNprSectorData_3", "EcNprSectorData_4",
                 "EcNprSectorData_5", "EcNprSectorData_6", "EcNprSectorData_7", "EcNprSectorData_8",
                 "EcNprSectorData_9", "EcNprSectorData_10", "EqcNprAntennaBranchData_2", "EcNprAntennaBranchData_3",
                 "EcNprAntennaBranchData_4", "EcNprAntennaBranchData_5", "EcNprSectorAntennaData_1",
                 "EcNprSectorAntennaData_2", "EcNprSectorAntennaData_3", "EqcNprDigCableData_1"}),
    std::vector<std::string>{
        /* the version SET_SECTOR_ID converts */
        "create table EcNprSectorData_2 (theclientsuniqueid integer primary key, frequencyplanes integer, "
        "nooftxbranches integer, withtma integer, withret integer, initiated integer, txdiversity integer)",
        "insert into EcNprSectorData_2 values (65537, 1, 2, 0, 0, 1, 0), (65538, 1, 2, 0, 0, 1, 0), "
        "(65539, 1, 2, 0, 0, 1, 0)",
        /* two branches on the first sector, one on the second */
        "create table EqcNprAntennaBranchData_2 (theclientsuniqueid integer primary key, sectorfroid integer, "
        "rxbranchusage integer, branchname integer)",
        "insert into EqcNprAntennaBranchData_2 values (262145, 65537, 1, 1), (262146, 65537, 2, 2), "
        "(262147, 65538, 1, 1)",
        /* a digital cable above every other cable id */
        "create table EqcNprDigCableData_1 (theclientsuniqueid integer primary key, objectainstanceid integer)",
        "insert into EqcNprDigCableData_1 values (1441810, 1114113)",
        /* values of the first feeder cable that a copy takes and that it does not */
        "update eqcnprantfeedcabledata_5 set objectAConnectorId = 2, abConnectorId = 1, dlAttenuation1 = 4, "
        "ulAttenuation1 = 3, electricalDlDelay15 = 6, electricalUlDelay15 = 5 where theclientsuniqueid = 1441793",
    });

const NodeRun kSectorRun = {
    "sectors, antennas and cables",
    "sectors",
    kSectorSeed,
    {
        /* 0x58000000 + i for i from 0 */
        {{"CREATE_SA", "3"},
         "0 3 1476395008 1476395009 1476395010 0",
         {"select theclientsuniqueid from EcNprSectorAntennaData_1", "1476395008\n1476395009\n1476395010\n"}},
        /* more than six, and a negative count: nothing more created */
        {{"CREATE_SA", "7"}, "1 7 0 0 0 0 0 0 0 0", {"select count(*) from EcNprSectorAntennaData_1", "3\n"}},
        {{"CREATE_SA", "-1"}, "1 0 0", {"select count(*) from EcNprSectorAntennaData_1", "3\n"}},
        /* {sectorAntennaFroId, sectorFroId, externalAntenna, antennaType}; the third antenna unnamed */
        {{"SET_ANTENNA_DATA", "2", "1476395008", "65537", "0", "5", "1476395009", "65538", "1", "6"},
         "0",
         {"select theclientsuniqueid, sectorfroid, externalantenna, antennatype from EcNprSectorAntennaData_2",
          "1476395008|65537|0|5\n1476395009|65538|1|6\n1476395010|0|0|0\n"}},
        {{"SET_QEB", "1", "1476395009"},
         "0",
         {"select theclientsuniqueid, qebexist from EcNprSectorAntennaData_3",
          "1476395008|0\n1476395009|1\n1476395010|0\n"}},
        /* a count below 0: refused before the sector table is touched (the node program refuses a count its
        ** words do not fill before anything runs; request_frame_test sends the service one) */
        {{"SET_SECTOR_ID", "-1"},
         "1",
         {"select sectorid from EcNprSectorData_3 where theclientsuniqueid = 65538", "0\n"}},
        /* ids for the first and third sector; a sector with an id is set up */
        {{"SET_SECTOR_ID", "2", "65537", "4", "65539", "6"},
         "0",
         {"select theclientsuniqueid, sectorid, setparams from EcNprSectorData_5",
          "65537|4|1\n65538|0|0\n65539|6|1\n"}},
        {{"SET_SECTOR_ID_2", "1", "65538", "5"},
         "0",
         {"select theclientsuniqueid, sectorid, setparams, sectorgroup from EcNprSectorData_7",
          "65537|4|1|-1\n65538|5|1|-1\n65539|6|1|-1\n"}},
        /* {antennaBranchFroId, parentFroId}; the unnamed branch gets no parent */
        {{"SET_PARENTID_AB", "2", "262145", "1114113", "262147", "1114114"},
         "0",
         {"select theclientsuniqueid, sectorfroid, branchname, parentfroid, lowCurrentSupervision "
          "from EcNprAntennaBranchData_5",
          "262145|65537|1|1114113|1\n262146|65537|2|0|1\n262147|65538|1|1114114|1\n"}},
        /* {rfCableFroId, objectAConnectorId, objectBConnectorId} */
        {{"SET_CABLE_DATA", "1", "1376258", "7", "8"},
         "0",
         {"select theclientsuniqueid, objectaconnectorid, objectbconnectorid from EcNprRfCableData_1",
          "1376257|0|0\n1376258|7|8\n1376259|0|0\n"}},
        /* copies above the digital cable 1441810, connector A 90, downlink values -1, uplink values kept */
        {{"CREATE_ANT_FEEDER_CABLE", "2", "1441793", "1441795"},
         "0 2 1441793 1441811 1441795 1441812 0 0",
         {"select theclientsuniqueid, objectAFroId, objectAConnectorId, antennaBranchRef, abConnectorId, "
          "dlAttenuation1, ulAttenuation1, electricalDlDelay15, electricalUlDelay15 from EqcNprAntFeedCableData_5 "
          "where theclientsuniqueid > 1441795",
          "1441811|1048577|90|262145|1|-1|3|-1|5\n1441812|1048579|90|262147|-1|-1|-1|-1|-1\n"}},
        /* {cableType, objectAFroId, objectAConnectorId, objectBFroId}: the next id after the copies */
        {{"CREATE_CABLE", "1", "1114113", "5", "1114114"},
         "0 1441813",
         {"select theclientsuniqueid, guxPiuInstanceId, objectAConnectorId, xubPiuInstanceId "
          "from {EcNprNujCableData_1}",
          "1441813|1114113|5|1114114\n"}},
    },
    1,
    /* the requests carry the sectors to version 7, after CONVERT carried version 7 on */
    "ecnprsectordata_7",
    drop_tables({"EcNprSectorData_3", "EcNprSectorData_4", "EcNprSectorData_5", "EcNprSectorData_6",
                 "EcNprSectorData_7"}),
};

/* ---- baseband pools, aux plug-in units, groups, device sets, climate ---- */

const char kAuxPiuColumns[] =
    "theclientsuniqueid integer primary key, auxpiutype integer, piufroid1 integer, piufroid2 integer, "
    "additionalinfo integer, hdlcaddress integer, adminstate integer, creationorder integer, hubposition varchar(90)";

const std::vector<std::string> kUnitSeed = joined(
    drop_tables({"EcNehAuxPiuData_8", "EcXpuAuxPiuData_1", "EcXpuAuxPiuData_2", "EcXpuAuxPiuData_3",
                 "EcXpuAuxPiuData_4", "EcXpuAuxPiuData_5", "EcXpuAuxPiuData_6", "EcXpuAuxPiuData_7",
                 "EcXpuAuxPiuData_8", "EcNehPiuMgtData_3", "EcXpuPiuMgtData_1", "ecGrpResMgrQnivData_1",
                 "ecGrpResMgrQnivData_2", "EqcClimCabinetParams_3", "EqcClimCabinetParams_4",
                 "EcNehClimCabinetParams_1", "EcNehSupportSysData_1", "EcNehSupportSysData_2"}),
    std::vector<std::string>{
        /* the version SET_AUTYPE_KWTR converts: two radio units and a Vkp unit */
        std::string("create table EcNehAuxPiuData_8 (") + kAuxPiuColumns + ")",
        "insert into EcNehAuxPiuData_8 values (1114113, 49162, 671088641, -1, -1, 255, 1, 0, 'NA'), "
        "(1114114, 49162, 671088642, -1, -1, 255, 1, 0, 'NA'), (1114115, 49172, 671088643, -1, 0, 255, 1, 0, 'NA')",
        /* the newest version, which CREATE_AUXPIU adds to */
        std::string("create table EcXpuAuxPiuData_8 (") + kAuxPiuColumns +
            ", externalantenna integer, uniquehwid varchar(90), uniquehwidlength integer, "
            "sectorAntennaFroId integer, yubpiufroid integer, isSharedWithExternalMe integer)",
        "insert into EcXpuAuxPiuData_8 values (1114113, 49174, 671088641, -1, -1, 255, 1, 0, 'NA', 0, '', 0, -1, -1, -1), "
        "(1114114, 49162, 671088642, -1, -1, 255, 1, 0, 'NA', 0, '', 0, -1, -1, -1), "
        "(1114115, 49162, 671088643, -1, -1, 255, 1, 0, 'NA', 0, '', 0, -1, -1, -1)",
        "create table EcXpuPiuMgtData_1 (theclientsuniqueid integer primary key, restype integer)",
        "insert into EcXpuPiuMgtData_1 values (1114113, 1), (1114114, 1), (1114115, 1)",
        /* QNIV boards: one with a configuration group of its own, two without */
        "create table ecGrpResMgrQnivData_1 (theclientsuniqueid integer primary key, configurationGroup integer)",
        "insert into ecGrpResMgrQnivData_1 values (1179649, 7), (1179650, 0), (1179651, 0)",
        /* device sets of index 0 and 2 beside the generator's, which lie below the index range */
        "insert into EcSetDevSetMgtData_1 values (268435456, 49767, -1, -1, -1), (268566528, 49767, -1, -1, -1)",
    });

const NodeRun kUnitRun = {
    "pools, aux plug-in units, groups, device sets and climate",
    "units",
    kUnitSeed,
    {
        /* {bbpType, bbpId}: after the highest of the three pools */
        {{"CREATE_BASEBAND_POOL", "1", "3"},
         "0 393220",
         {"select bbpoolid, bbptype, maxnumadchreservation, mdsWindowLength, numHsCodeResources "
          "from {ChcRrhBbpData_4} where theclientsuniqueid = 393220",
          "3|1|128|160|1\n"}},
        /* pool id 5 is no pool the node may create */
        {{"CREATE_BASEBAND_POOL", "0", "5"}, "1 -1", {"select count(*) from {ChcRrhBbpData_4}", "4\n"}},
        /* only the listed radio unit becomes a KWTR unit; the Vkp unit gets additionalinfo 1 on the way */
        {{"SET_AUTYPE_KWTR", "1", "1114114"},
         "0",
         {"select theclientsuniqueid, auxpiutype, additionalinfo from EcXpuAuxPiuData_4",
          "1114113|49162|-1\n1114114|49174|-1\n1114115|49172|1\n"}},
        /* {auxPiuType, piuFroId}: after the highest of the type */
        {{"CREATE_AUXPIU", "49162", "671088644"},
         "0 1114116",
         {"select a.auxpiutype, a.piufroid1, a.piufroid2, a.additionalinfo, a.hdlcaddress, a.adminstate, "
          "a.creationorder, a.hubposition, a.externalantenna, a.uniquehwid, a.uniquehwidlength, "
          "a.sectorAntennaFroId, a.yubpiufroid, m.restype from {EcXpuAuxPiuData_8} a join {EcXpuPiuMgtData_1} m "
          "using (theclientsuniqueid) where theclientsuniqueid = 1114116",
          "49162|671088644|-1|-1|255|1|0|NA|0||0|-1|-1|1\n"}},
        /* no unit of the type: after the highest of the table */
        {{"CREATE_AUXPIU", "49165", "671088645"},
         "0 1114117",
         {"select a.auxpiutype, a.piufroid1, m.restype from {EcXpuAuxPiuData_8} a join {EcXpuPiuMgtData_1} m "
          "using (theclientsuniqueid) where theclientsuniqueid = 1114117",
          "49165|671088645|1\n"}},
        /* {groupType, auxPiuFroId}: no group of the type, so the group class bit on the highest + 1 */
        {{"CREATE_DEVGRP", "49580", "1114113"},
         "0 135397380",
         {"select theclientsuniqueid, parentfroid, piuinstanceid, slotposition, subrackid, numhscoderesources, "
          "numeulresources, restype, containerFroId, containerPiuInstanceId, containerResType, positionInfo, "
          "installedstate, boardLDN from {EcGrpResMgrData_6} where theclientsuniqueid = 135397380",
          "135397380|1114113|1114113|-1|-1|0|0|49580|-1|-1|0||0|\n"}},
        /* now one of the type: that one + 1 */
        {{"CREATE_DEVGRP", "49580", "1114114"},
         "0 135397381",
         {"select parentfroid, restype from {EcGrpResMgrData_6} where theclientsuniqueid = 135397381",
          "1114114|49580\n"}},
        /* the own group 7 kept, 0 becomes 4, an unknown board added with 4, an unlisted one kept */
        {{"SET_QNIV_CONF_GROUP", "3", "1179649", "1179650", "1179653"},
         "0",
         {"select * from ecGrpResMgrQnivData_2 order by 1", "1179649|7\n1179650|4\n1179651|0\n1179653|4\n"}},
        /* {parentFroId, piuInstanceId, devSetType}: the lowest free index, 1, then 3 */
        {{"CREATE_DEVICE_SET", "1179649", "671088641", "49767"},
         "0 268500992",
         {"select m.restype, m.dlAttenuation, m.dlTrafficDelay, m.ulTrafficDelay, s.parentFroId, s.piuInstanceId "
          "from EcSetDevSetMgtData_2 m join EcSetDevSetData_1 s using (theclientsuniqueid) "
          "where theclientsuniqueid = 268500992",
          "49767|-1|-1|-1|1179649|671088641\n"}},
        {{"CREATE_DEVICE_SET", "1179650", "671088642", "49768"},
         "0 268632064",
         {"select m.restype, s.parentFroId, s.piuInstanceId from EcSetDevSetMgtData_2 m join EcSetDevSetData_1 s "
          "using (theclientsuniqueid) where theclientsuniqueid = 268632064",
          "49768|1179650|671088642\n"}},
        /* the climate parameters of Zbt type 12, carried into the current version */
        {{"SET_ZBT_TYPE", "12"},
         "0",
         {"select theclientsuniqueid, param0, param1, param2, param3, param4, param5, param6, param7, param8, param9, "
          "param10, param11, param12, param13, param14, param15, param16, param49 from EcNehClimCabinetParams_1",
          "0|1|2|43|70|20|15|10|53|0|0|0|3|0|3|0|3|0|0\n"}},
        /* no cabinet and no climate table when CONVERT ran: the table is made with "not available" */
        {{"CREATE_SUPPORT_SYSTEM_AVAILABLE"},
         "0",
         {"select theclientsuniqueid, supportSystemAvailable from EcNehSupportSysData_1", "0|0\n"}},
    },
    1,
};

/* ---- devices, along their chain from the oldest table ---- */

/* The columns of a device in EcDevDeviceData_7, which CREATE_DEVICE writes. */
#define DEVICE_COLUMNS                                                                                            \
  "d.theclientsuniqueid, d.admstate, d.normalstate, d.devicestatus, d.parentfroid, d.maxtotaloutputpower, "     \
  "d.electricalAntennaTiltValue, d.sectorAntennaFroId, d.maxtotaloutputpowerlow, "                               \
  "d.extraPowerHsdpaMixedModePowerSharing, d.verticalBeamWidthMode"

const std::vector<std::string> kDeviceSeed = joined(
    drop_tables({"EqcNehDeviceData_2", "EcDevDeviceData_1", "EcDevDeviceData_2", "EcDevDeviceData_3",
                 "EcDevDeviceData_4", "EcDevDeviceData_5", "EcDevDeviceData_6", "EcDevDeviceData_7",
                 "EqcNehDevMgtData_1", "EcDevMgtData_1", "EcDevMgtData_2"}),
    std::vector<std::string>{
        /* two power amplifiers (type 8) in set 268435456, a tilt unit (type 17) in set 268500992 */
        "create table EqcNehDeviceData_2 (theclientsuniqueid integer primary key, admstate integer, "
        "normalstate integer, devicestatus integer, parentfroid integer)",
        "insert into EqcNehDeviceData_2 values (402653185, 1, 1, 0, 268435456), (402653186, 1, 1, 0, 268435456), "
        "(402718721, 0, 1, 0, 268500992)",
        "create table EqcNehDevMgtData_1 (theclientsuniqueid integer primary key, resType integer)",
        "insert into EqcNehDevMgtData_1 values (402653185, 8), (402653186, 8), (402718721, 17)",
        /* the tilt of the first sector's radio, which CONVERT carries into SccRcResMgrC_1 */
        "update LrsRcRfAccessResMgrC_9 set electricalAntennaTiltValue = 35 where sectorFroId = 65537",
    });

const NodeRun kDeviceRun = {
    "devices",
    "devices",
    kDeviceSeed,
    {
        /* {froId, maxTotalOutputPower}: the first element of a device wins */
        {{"SET_OUTPUTPOWER", "2", "402653186", "430", "402653186", "999"},
         "0",
         {"select theclientsuniqueid, maxtotaloutputpower from EcDevDeviceData_1",
          "402653185|-1\n402653186|430\n402718721|-1\n"}},
        /* {retDeviceFroId, sectorFroId, sectorAntennaFroId}: the tilt of the sector's radio, the antenna as
        ** sent; the management table converted on the way */
        {{"SET_DEVICE_DATA", "1", "402718721", "65537", "1476395008"},
         "0",
         {"select d.theclientsuniqueid, d.electricalAntennaTiltValue, d.sectorAntennaFroId, m.resType "
          "from EcDevDeviceData_3 d join EcDevMgtData_1 m using (theclientsuniqueid)",
          "402653185|0|0|8\n402653186|0|0|8\n402718721|35|1476395008|17\n"}},
        /* {deviceType, parentFroId, froId}: after the highest device of the set, with its values, and
        ** nothing for a set without devices (no device row, no management row with FRO id 0); the
        ** elements come back with the FRO ids given */
        {{"ADD_WUSK_TPA_DEV", "2", "8", "268435456", "0", "8", "268697600", "0"},
         "0 2 8 268435456 402653187 8 268697600 0 0 0 0",
         {"select d.*, m.resType, (select count(*) from EcDevMgtData_2 where theclientsuniqueid = 0) "
          "from EcDevDeviceData_4 d join EcDevMgtData_2 m using (theclientsuniqueid) "
          "where theclientsuniqueid not in (select theclientsuniqueid from EcDevDeviceData_3)",
          "402653187|1|1|0|268435456|430|-1|-1|8|0\n"}},
        /* highest FRO id first; the set without devices lists none */
        {{"GET_DEVICE_INFO", "3", "268435456", "268566528", "268500992"},
         "0 4 268435456 402653187 268435456 402653186 268435456 402653185 268500992 402718721 0 0",
         {"select count(*) from EcDevDeviceData_4", "4\n"}},
        /* set -1: the device table carried to its newest version, no device created */
        {{"CREATE_DEVICE", "-1", "0"},
         "0 -1",
         {"select theclientsuniqueid, maxtotaloutputpower, maxtotaloutputpowerlow, "
          "extraPowerHsdpaMixedModePowerSharing, verticalBeamWidthMode from {EcDevDeviceData_7} "
          "where theclientsuniqueid in (select theclientsuniqueid from EcDevDeviceData_6)",
          "402653185|-1|-1|-1|0\n402653186|430|-1|-1|0\n402653187|430|-1|-1|0\n402718721|-1|-1|-1|0\n"}},
        /* {deviceSetFroId, deviceType}: a tilt unit after its sibling, with the sibling's tilt and antenna */
        {{"CREATE_DEVICE", "268500992", "17"},
         "0 402718722",
         {"select " DEVICE_COLUMNS ", m.resType from {EcDevDeviceData_7} d join {EcDevMgtData_2} m "
          "using (theclientsuniqueid) "
          "where theclientsuniqueid = 402718722",
          "402718722|0|1|0|268500992|-1|35|1476395008|-1|-1|0|17\n"}},
        /* a power amplifier after its sibling, with the sibling's output power */
        {{"CREATE_DEVICE", "268435456", "8"},
         "0 402653188",
         {"select " DEVICE_COLUMNS ", m.resType from {EcDevDeviceData_7} d join {EcDevMgtData_2} m "
          "using (theclientsuniqueid) "
          "where theclientsuniqueid = 402653188",
          "402653188|1|1|0|268435456|430|0|0|-1|-1|0|8\n"}},
        /* the first device of an empty set */
        {{"CREATE_DEVICE", "268566528", "15"},
         "0 402784257",
         {"select " DEVICE_COLUMNS ", m.resType from {EcDevDeviceData_7} d join {EcDevMgtData_2} m "
          "using (theclientsuniqueid) "
          "where theclientsuniqueid = 402784257",
          "402784257|0|1|0|268566528|-1|0|0|-1|-1|0|15\n"}},
    },
    0,
};

const NodeRun *const kRuns[] = {&kSectorRun, &kUnitRun, &kDeviceRun};

/* ---- the rows after FINISH ---- */

/* Rows that a request of the runs above writes: the version of its table
** it writes them into (or converts them into), which rows (a condition on
** that table's columns, the values the request gave them among it) and how
** many. */
struct WrittenRows {
  const char *request;
  const char *table;
  const char *rows;
  int64_t count;
};

/* After FINISH the newest version of each table's chain holds these rows.
** The devices outlive FINISH here because the node's devices were in the
** oldest table, which only requests convert: the requests carry them to
** the newest version themselves. */
const WrittenRows kKeptRows[] = {
    {"CREATE_SA", "EcNprSectorAntennaData_1", "theclientsuniqueid between 1476395008 and 1476395010", 3},
    {"SET_ANTENNA_DATA", "EcNprSectorAntennaData_2",
     "theclientsuniqueid = 1476395009 and sectorfroid = 65538 and externalantenna = 1 and antennatype = 6", 1},
    {"SET_QEB", "EcNprSectorAntennaData_3", "theclientsuniqueid = 1476395009 and qebexist = 1", 1},
    {"SET_PARENTID_AB", "EcNprAntennaBranchData_3",
     "(theclientsuniqueid = 262145 and parentfroid = 1114113) or (theclientsuniqueid = 262147 and parentfroid = 1114114)",
     2},
    {"SET_CABLE_DATA", "EcNprRfCableData_1",
     "theclientsuniqueid = 1376258 and objectaconnectorid = 7 and objectbconnectorid = 8", 1},
    {"CREATE_CABLE", "EcNprNujCableData_1", "theclientsuniqueid = 1441813 and objectAConnectorId = 5", 1},
    {"CREATE_BASEBAND_POOL", "ChcRrhBbpData_4", "theclientsuniqueid = 393220 and bbpoolid = 3 and bbptype = 1", 1},
    {"CREATE_AUXPIU", "EcXpuAuxPiuData_8", "theclientsuniqueid in (1114116, 1114117) and piufroid1 > 671088643", 2},
    {"CREATE_AUXPIU", "EcXpuPiuMgtData_1", "theclientsuniqueid in (1114116, 1114117)", 2},
    {"CREATE_DEVGRP", "EcGrpResMgrData_6", "theclientsuniqueid in (135397380, 135397381) and restype = 49580", 2},
    {"SET_QNIV_CONF_GROUP", "ecGrpResMgrQnivData_2",
     "theclientsuniqueid in (1179650, 1179653) and configurationGroup = 4", 2},
    {"SET_ZBT_TYPE", "EcNehClimCabinetParams_1", "theclientsuniqueid = 0 and param2 = 43 and param3 = 70", 1},
    {"SET_OUTPUTPOWER", "EcDevDeviceData_1", "theclientsuniqueid = 402653186 and maxtotaloutputpower = 430", 1},
    {"SET_DEVICE_DATA", "EcDevDeviceData_3",
     "theclientsuniqueid = 402718721 and electricalAntennaTiltValue = 35 and sectorAntennaFroId = 1476395008", 1},
    {"SET_DEVICE_DATA", "EcDevMgtData_1", "theclientsuniqueid = 402718721 and resType = 17", 1},
    {"ADD_WUSK_TPA_DEV", "EcDevDeviceData_4", "theclientsuniqueid = 402653187 and parentfroid = 268435456", 1},
    {"ADD_WUSK_TPA_DEV", "EcDevMgtData_2", "theclientsuniqueid = 402653187 and resType = 8", 1},
    {"CREATE_DEVICE", "EcDevDeviceData_7", "theclientsuniqueid in (402718722, 402653188, 402784257)", 3},
    {"CREATE_DEVICE", "EcDevMgtData_2", "theclientsuniqueid in (402718722, 402653188, 402784257)", 3},
};

/* FINISH drops these rows, as the README says the system does: the request
** writes them after CONVERT into a version that the CONVERT list has
** already carried further (the aux PIU, device-set and antenna feeder
** cable chains here), and FINISH drops that version with them, since a
** newer version of the chain is present; the newest version holds none of
** them. The support system's table is one more such chain, which FINISH
** drops by design: the request creates EcNehSupportSysData_1 after CONVERT
** found no cabinet and no climate table to make it from, and no step it
** runs carries it to EcNehSupportSysData_2. */
const WrittenRows kDroppedRows[] = {
    {"SET_AUTYPE_KWTR", "EcXpuAuxPiuData_4", "theclientsuniqueid = 1114114 and auxpiutype = 49174", 1},
    {"CREATE_DEVICE_SET", "EcSetDevSetMgtData_2", "theclientsuniqueid in (268500992, 268632064)", 2},
    {"CREATE_DEVICE_SET", "EcSetDevSetData_1", "theclientsuniqueid in (268500992, 268632064)", 2},
    {"CREATE_ANT_FEEDER_CABLE", "EqcNprAntFeedCableData_5", "theclientsuniqueid in (1441811, 1441812)", 2},
    {"CREATE_SUPPORT_SYSTEM_AVAILABLE", "EcNehSupportSysData_1", "theclientsuniqueid = 0", 1},
};

/* Rows the requests leave in a version that no newer version follows (the
** sectors: CONVERT found them in version 2, which only the requests carry
** on): FINISH would drop them unheld, so it drops nothing, and they stay. */
const WrittenRows kRowsFinishKeeps[] = {
    {"SET_SECTOR_ID", "EcNprSectorData_5", "theclientsuniqueid in (65537, 65539)", 2},
    {"SET_SECTOR_ID_2", "EcNprSectorData_7", "theclientsuniqueid = 65538", 1},
};

/* The rows the creation requests add, in the newest version of their
** table's chain, and the columns each request gives a value (its own and
** the fixed ones of its definition): every other column holds its default
** in that version's layout, as in the rows CONVERT carried there, a column
** that a new step appends included. A version that its family's steps do
** not know (the radio-unit cable table) has no column to check. */
struct CreatedRows {
  const char *request;
  const SueFamily *family;
  const char *table;
  const char *rows;
  int64_t count;
  std::vector<std::string> given;
};

const CreatedRows kCreatedRows[] = {
    {"CREATE_CABLE", &cableFamily, "EcNprNujCableData_1", "theclientsuniqueid = 1441813", 1,
     {"theclientsuniqueid", "guxPiuInstanceId", "objectAConnectorId", "xubPiuInstanceId"}},
    {"CREATE_BASEBAND_POOL", &basebandPoolFamily, "ChcRrhBbpData_4", "theclientsuniqueid = 393220", 1,
     {"theclientsuniqueid", "bbpoolid", "bbptype", "maxnumadchreservation", "mdsWindowLength", "numHsCodeResources"}},
    {"CREATE_AUXPIU", &auxPiuFamily, "EcXpuAuxPiuData_8", "theclientsuniqueid in (1114116, 1114117)", 2,
     {"theclientsuniqueid", "auxpiutype", "piufroid1", "piufroid2", "additionalinfo", "hdlcaddress", "adminstate",
      "creationorder", "hubposition", "externalantenna", "uniquehwid", "uniquehwidlength", "sectorAntennaFroId",
      "yubpiufroid"}},
    {"CREATE_AUXPIU", &auxPiuFamily, "EcXpuPiuMgtData_1", "theclientsuniqueid in (1114116, 1114117)", 2,
     {"theclientsuniqueid", "restype"}},
    {"CREATE_DEVGRP", &groupFamily, "EcGrpResMgrData_6", "theclientsuniqueid in (135397380, 135397381)", 2,
     {"theclientsuniqueid", "parentfroid", "piuinstanceid", "slotposition", "subrackid", "numhscoderesources",
      "numeulresources", "restype", "containerFroId", "containerPiuInstanceId", "containerResType", "positionInfo",
      "installedstate", "boardLDN"}},
    {"CREATE_DEVICE", &deviceTableFamily, "EcDevDeviceData_7", "theclientsuniqueid in (402718722, 402653188, 402784257)",
     3,
     {"theclientsuniqueid", "admstate", "normalstate", "devicestatus", "parentfroid", "maxtotaloutputpower",
      "electricalAntennaTiltValue", "sectorAntennaFroId", "maxtotaloutputpowerlow",
      "extraPowerHsdpaMixedModePowerSharing", "verticalBeamWidthMode"}},
    {"CREATE_DEVICE", &deviceManagementFamily, "EcDevMgtData_2",
     "theclientsuniqueid in (402718722, 402653188, 402784257)", 3, {"theclientsuniqueid", "resType"}},
};

/* The requests of the runs that write no rows. */
const char *const kWritesNoRows[] = {"GET_DEVICE_INFO"};

/* ---- the database, through SQLite ---- */

std::string exec_all(const std::string &file, const std::vector<std::string> &statements) {
  sqlite3 *db = nullptr;
  std::string error;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) error = sqlite3_errmsg(db);
  for (const std::string &sql : statements) {
    if (!error.empty()) break;
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      error = std::string(message != nullptr ? message : "error") + " in: " + sql;
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return error;
}

std::string rows_of(const std::string &file, const std::string &query) {
  sqlite3 *db = nullptr;
  sqlite3_stmt *stmt = nullptr;
  std::string rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    rows = std::string("error: ") + sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); i++) {
        const unsigned char *text = sqlite3_column_text(stmt, i);
        rows += (i > 0 ? "|" : "") + (text != nullptr ? std::string(reinterpret_cast<const char *>(text)) : "NULL");
      }
      rows += "\n";
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

/* How many rows of the table meet the condition: 0 when there is no such
** table, -1 when the query fails (a column the table lacks). */
int64_t rows_where(const std::string &file, const std::string &table, const std::string &condition) {
  if (rows_in(file, table) < 0) return 0;
  std::string count = rows_of(file, "select count(*) from \"" + table + "\" where " + condition);
  return count.empty() || !isdigit(static_cast<unsigned char>(count[0])) ? -1 : std::stoll(count);
}

/* True when the run sends the request. */
bool sent_by(const NodeRun &r, const std::string &request) {
  return std::any_of(r.rows.begin(), r.rows.end(), [&request](const RequestRow &row) { return row.request.front() == request; });
}

/* The query with each table in braces replaced by the newest version of
** its chain. */
std::string with_newest_versions(std::string query) {
  for (size_t open = query.find('{'); open != std::string::npos; open = query.find('{', open)) {
    const size_t close = query.find('}', open);
    const std::vector<std::string> newest = node_db::newest_versions(query.substr(open + 1, close - open - 1));
    EXPECT_EQ(newest.size(), 1u) << query;
    query.replace(open, close + 1 - open, newest.front());
  }
  return query;
}

/* A column's default in a layout, as the database shows it. */
std::string default_text(const BlibSueColumn &column) {
  const BlibSueCell &cell = column.defaultValue;
  if (cell.type == BLIB_SUE_INT) return std::to_string(cell.data.i_value);
  if (cell.type == BLIB_SUE_STRING) return cell.data.s_value;
  return "NULL";
}

/* Every column of the newest version that the request gives no value
** holds, in each row the request added, its default in the version's
** layout. */
void expect_defaults_where_not_given(const std::string &file, const CreatedRows &created) {
  for (const std::string &newest : node_db::newest_versions(created.table)) {
    const SueTemplate layout = sueLayoutOf(*created.family, newest.c_str());
    for (int32_t j = 0; j < layout.count; j++) {
      const BlibSueColumn &column = layout.columns[j];
      if (std::any_of(created.given.begin(), created.given.end(),
                      [&column](const std::string &name) { return strcasecmp(name.c_str(), column.name) == 0; }))
        continue;
      std::string expected;
      for (int64_t i = 0; i < created.count; i++) expected += default_text(column) + "\n";
      EXPECT_EQ(rows_of(file, std::string("select ") + column.name + " from " + newest + " where " + created.rows),
                expected)
          << created.request << ": column " << column.name << " of " << newest;
    }
  }
}

std::string joined_words(const std::vector<std::string> &words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); i++) text += " " + words[i];
  return text;
}

struct EveryRequestTest : ::testing::Test {
  TempDir dir;

  Ran finish(const NodeRun &r, const std::string &db) {
    return run({NODE_PROGRAM, "--root", dir.path(), "--db", db, "--trace", dir.file(std::string(r.file) + ".trace"),
                "--settle-ms", "200", "--timeout-ms", "120000", "--module", module_path("vesmar"), "--trigger",
                "FINISH"});
  }

  /* Makes and seeds the run's database, then sends CONVERT and the run's
  ** requests, which CONVERT confirms with 0. */
  void convert_and_request(const NodeRun &r, const std::string &db, Ran *ran) {
    Ran made = run({MAKE_NODE_DATABASE, db, "3"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(exec_all(db, r.seed), "");
    *ran = run_requests(r, db);
    EXPECT_EQ(ran->status, r.status) << ran->out << ran->err;
    EXPECT_NE(ran->out.find("confirmation client=MpSwAUE trigger=CONVERT result=0"), std::string::npos) << ran->out;
  }

  Ran run_requests(const NodeRun &r, const std::string &db) {
    std::vector<std::string> args{NODE_PROGRAM, "--root", dir.path(), "--db", db,
                                  "--trace", dir.file(std::string(r.file) + ".trace"),
                                  "--settle-ms", "200", "--timeout-ms", "120000",
                                  "--module", module_path("vesmar"), "--trigger", "CONVERT"};
    for (const RequestRow &row : r.rows) {
      args.push_back("--request");
      args.insert(args.end(), row.request.begin(), row.request.end());
    }
    return run(args);
  }
};

/* The generator's FRO ids that the rows above write as literals. */
TEST_F(EveryRequestTest, TheGeneratorGivesTheFroIdsTheRowsAreWrittenWith) {
  EXPECT_EQ(node_db::fro_id("sector", 0), 65537);
  EXPECT_EQ(node_db::fro_id("antennaBranch", 0), 262145);
  EXPECT_EQ(node_db::fro_id("basebandPool", 2), 393219);
  EXPECT_EQ(node_db::fro_id("externalTma", 2), 1048579);
  EXPECT_EQ(node_db::fro_id("auxPiu", 0), 1114113);
  EXPECT_EQ(node_db::fro_id("deviceGroup", 2), 1179651);
  EXPECT_EQ(node_db::fro_id("rfCable", 1), 1376258);
  EXPECT_EQ(node_db::fro_id("antFeederCable", 2), 1441795);
}

TEST_F(EveryRequestTest, EachRequestAnswersAndChangesTheDatabaseAsItsTableServiceDoes) {
  std::set<std::string> names;
  for (const NodeRun *r : kRuns)
    for (const RequestRow &row : r->rows) names.insert(row.request.front());
  EXPECT_EQ(names.size(), 22u) << "every request has a row";

  for (const NodeRun *r : kRuns) {
    SCOPED_TRACE(r->name);
    std::string db = dir.file(std::string(r->file) + ".db");
    Ran ran;
    ASSERT_NO_FATAL_FAILURE(convert_and_request(*r, db, &ran));
    std::string expected;
    for (const RequestRow &row : r->rows) {
      const std::string &name = row.request.front();
      expected += "request " + name + joined_words(row.request, 1) + "\n";
      expected += "response " + name + " " + row.response + "\n";
    }
    EXPECT_EQ(requests_part(ran.out), expected);

    for (const RequestRow &row : r->rows) {
      SCOPED_TRACE("request " + row.request.front() + joined_words(row.request, 1));
      const std::string query = with_newest_versions(row.effect.query);
      EXPECT_EQ(rows_of(db, query), row.effect.rows) << query;
    }
    for (const CreatedRows &created : kCreatedRows)
      if (sent_by(*r, created.request)) expect_defaults_where_not_given(db, created);
  }
}

/* CONVERT, every request of the runs, then FINISH (in the next run of the
** node, as after the restart that follows a conversion): every row a
** request wrote is in the newest version of its table's chain, but those
** the README says FINISH drops, and those are not; where FINISH would drop
** rows that no newer version holds, it drops nothing and they stay where
** the requests wrote them (the versions that hold them given up, FINISH
** goes through). Each request of the runs is one of these, or writes no
** rows. */
TEST_F(EveryRequestTest, TheRowsRequestsWriteOutliveFinishButTheDocumentedExceptions) {
  std::set<std::string> classified(std::begin(kWritesNoRows), std::end(kWritesNoRows));
  for (const WrittenRows &rows : kKeptRows) classified.insert(rows.request);
  for (const WrittenRows &rows : kDroppedRows) classified.insert(rows.request);
  for (const WrittenRows &rows : kRowsFinishKeeps) classified.insert(rows.request);
  for (const NodeRun *r : kRuns)
    for (const RequestRow &row : r->rows) EXPECT_EQ(classified.count(row.request.front()), 1u) << row.request.front();

  for (const NodeRun *r : kRuns) {
    SCOPED_TRACE(r->name);
    std::string db = dir.file(std::string(r->file) + "-finish.db");
    Ran converted;
    ASSERT_NO_FATAL_FAILURE(convert_and_request(*r, db, &converted));
    const std::string requested = database_image(db);
    Ran finished = finish(*r, db);
    if (r->keptByFinish != nullptr) {
      EXPECT_EQ(finished.status, 1) << finished.out << finished.err;
      EXPECT_NE(finished.out.find(std::string("confirmation client=MpSwAUE trigger=FINISH result=1 reason=\"FINISH "
                                              "drops nothing: table ") +
                                  r->keptByFinish + " holds rows that no newer version of it holds"),
                std::string::npos)
          << finished.out;
      EXPECT_TRUE(database_image(db) == requested) << "FINISH changed the database";
      for (const WrittenRows &rows : kRowsFinishKeeps)
        if (sent_by(*r, rows.request)) {
          EXPECT_EQ(rows_where(db, rows.table, rows.rows), rows.count) << rows.request << ": written into "
                                                                       << rows.table;
        }
      /* given up, as a user may: the other rows then outlive FINISH as in the other runs */
      ASSERT_EQ(exec_all(db, r->givenUp), "");
      finished = finish(*r, db);
    }
    EXPECT_EQ(finished.status, 0) << finished.out << finished.err;
    EXPECT_NE(finished.out.find("confirmation client=MpSwAUE trigger=FINISH result=0"), std::string::npos)
        << finished.out;

    for (const WrittenRows &rows : kKeptRows) {
      if (!sent_by(*r, rows.request)) continue;
      for (const std::string &newest : node_db::newest_versions(rows.table))
        EXPECT_EQ(rows_where(db, newest, rows.rows), rows.count)
            << rows.request << ": written into " << rows.table << ", looked for in " << newest << " where "
            << rows.rows;
    }
    for (const WrittenRows &rows : kDroppedRows) {
      if (!sent_by(*r, rows.request)) continue;
      for (const std::string &newest : node_db::newest_versions(rows.table))
        EXPECT_EQ(rows_where(db, newest, rows.rows), 0)
            << rows.request << ": written into " << rows.table << ", documented as dropped, yet found in " << newest;
    }
  }
}

}  // namespace
