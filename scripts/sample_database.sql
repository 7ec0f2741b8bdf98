-- A small configuration database in the layout of the previous software.
create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemConstants varchar(90));
insert into BcNmSysConstHandlerC_1 values (1, '1000:5,17:3,136:12,1009:abc');
-- Radio configuration: resource managers, antenna branches, RET profiles, baseband pools.
create table LrsRcRfAccessResMgrC_9 (theclientsuniqueid integer primary key, sectorFroId integer, rfAccessPointFroId integer, proceduralStatus integer, noOfTxBranches integer, haveTma integer, haveRET integer, outputPowerConfiguration integer, electricalAntennaTiltValue integer, antennaType integer, maxInternalUlGainOn integer, band integer);
insert into LrsRcRfAccessResMgrC_9 values (1, 101, 201, 0, 2, 1, 0, 40, 0, 3, 1, 1);
create table LrsRcRfapAntennaBranch_3 (theclientsuniqueid integer primary key, antennaSupervisionThreshold integer, fqBandLowEdge integer, fqBandHighEdge integer);
insert into LrsRcRfapAntennaBranch_3 values (2, 3, 10562, 10612);
insert into LrsRcRfapAntennaBranch_3 values (3, 3, 10562, 10612);
create table LrsRcRfapRetHandlerC_3_1 (theclientsuniqueid integer primary key, retType integer, antennaType integer, minTilt integer, maxTilt integer, retParam1 integer, retParam2 integer, retParam3 integer, retParam4 integer, retParam5 integer, retParam6 integer, retParam7 integer, retParam8 integer, checksum integer);
insert into LrsRcRfapRetHandlerC_3_1 values (1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
create table EqcRrhBbpData_3 (theclientsuniqueid integer primary key, bbpoolid integer, bbptype integer);
insert into EqcRrhBbpData_3 values (1, 1, 0);
insert into EqcRrhBbpData_3 values (2, 1, 1);
