-- A small configuration database in the layout of the previous software.
create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemConstants varchar(90));
insert into BcNmSysConstHandlerC_1 values (1, '1000:5,17:3,136:12,1009:abc');
